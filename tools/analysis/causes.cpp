#include "tools/analysis/causes.h"

#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/diagnostics.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace velmora {
namespace {

// The findings that only show what cannot be reached, which a fault that
// keeps a part of the story shut explains.
bool IsUnreached(std::string_view check) { return check == "unreachable-move" || check == "ending-unreached"; }

// Works out each finding's cause, one rule at a time, over findings sorted
// by file, line and field.
class Folding {
 public:
  Folding(const Diagnostics& found, const MoveTable& table)
      : found_(found), table_(table), cause_(found.size(), Causes::kNone) {}

  std::vector<std::uint32_t> Run() {
    FoldByPlace();
    FoldShutBehindTexts();
    FoldKnockOns();
    // Each names the top of its chain, and a chain never closes on itself.
    for (std::uint32_t k = 0; k < cause_.size(); ++k) {
      if (cause_[k] == Causes::kNone) continue;
      const std::uint32_t top = Top(k);
      cause_[k] = top == k ? Causes::kNone : top;
    }
    return std::move(cause_);
  }

 private:
  bool OnTable(std::uint32_t k) const { return found_.file(k) == kMoveTablePath; }

  // The first finding of `check` at the move table's `line` (and `field`, unless 0).
  std::optional<std::uint32_t> FindAt(std::string_view check, std::uint32_t line, std::uint32_t field = 0) const {
    return found_.FindAt(kMoveTablePath, check, line, field);
  }

  // The top of `k`'s chain of causes.
  std::uint32_t Top(std::uint32_t k) const {
    for (std::size_t steps = 0; cause_[k] != Causes::kNone && steps < cause_.size(); ++steps) k = cause_[k];
    return k;
  }

  // The missing-detail finding of a record the move the entry at `field` of
  // `line` leads to loads, when there is one: taking the entry fails on that text.
  std::optional<std::uint32_t> UnreadDetailBehind(std::uint32_t line, std::uint32_t field) const {
    if (line < 1 || line > table_.size() || field < EntryField(1, FieldRole::kName)) return std::nullopt;
    std::optional<std::uint32_t> cause;
    ForEachEntry(MoveRecord(table_.line(line - 1)), [&](const MenuEntry& e) {
      if (cause || e.name_field() != field) return;
      for (const std::string_view to : {e.usual, e.alternate}) {
        for (std::uint32_t n = table_.FindMove(to).first; n != MoveTable::kNone && !cause; n = table_.NextRecord(n)) {
          cause = FindAt("missing-detail", n + 1, kDetailField);
        }
      }
    });
    return cause;
  }

  // The no-record finding of the first target of the record at `line`, when
  // every target of every entry it shows is a move no record has: a screen
  // that can go nowhere is stuck because of them.
  std::optional<std::uint32_t> NowhereToGo(std::uint32_t line) const {
    if (line < 1 || line > table_.size()) return std::nullopt;
    std::optional<std::uint32_t> first;
    bool all_missing = true;
    const int count = ForEachEntry(MoveRecord(table_.line(line - 1)), [&](const MenuEntry& e) {
      if (!all_missing || e.name.empty()) return;
      const std::optional<std::uint32_t> usual = FindAt("no-record", line, e.usual_field());
      const bool alternate = e.event != kNoEvent && e.alternate != e.usual;
      all_missing = !e.ghost && usual && (!alternate || FindAt("no-record", line, e.alternate_field()));
      if (!first) first = usual;
    });
    return count > 0 && all_missing ? first : std::nullopt;
  }

  // The rules that find a cause at a place the finding's own place names.
  void FoldByPlace() {
    std::optional<std::uint32_t> start, bom;
    bool unread_details = false;
    std::map<std::uint32_t, std::uint32_t> meant_for;  // a move's last line to the target meant for it
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!OnTable(k)) continue;
      const std::string_view check = found_.check(k);
      if (check == "missing-detail") unread_details = true;
      if (check == "no-start" || check == "start-error") start = start.value_or(k);
      if (check == "byte-order-mark" && found_.line(k) == 1) bom = k;
      // Only a target with a likely meaning has a related place, so these are few.
      if (check == "no-record" && found_.related_count(k) > 0) {
        meant_for.emplace(found_.Get(k).related.front().line, k);
      }
    }
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!OnTable(k)) continue;
      const std::string_view check = found_.check(k);
      const std::uint32_t line = found_.line(k);
      const std::uint32_t field = found_.field(k);
      std::optional<std::uint32_t> cause;
      if (check == "stuck-choice") {
        cause = FindAt("no-record", line, field);
      } else if (check == "choice-error") {
        const std::optional<std::uint32_t> mend = FindAt("missing-mend", line);
        if (mend && found_.field(*mend) <= field) {
          cause = mend;
        } else if ((cause = FindAt("bad-event-code", line, EntryField(MeaningOf(field).entry, FieldRole::kEvent)))) {
          // the entry's own event code
        } else if (unread_details) {
          cause = UnreadDetailBehind(line, field);
        }
      } else if (check == "soft-lock") {
        cause = NowhereToGo(line);
      } else if (check == "no-start") {
        // The mark's bytes are the first id's start, which is then not "000".
        cause = bom;
      } else if (IsUnreached(check) || check == "never-taken") {
        if (start) {
          cause = start;
        } else if (const auto it = meant_for.find(line); it != meant_for.end() && IsUnreached(check)) {
          cause = it->second;
        }
      }
      if (cause && *cause != k) cause_[k] = *cause;
    }
  }

  // A move an entry does lead to, whose text the way in failed on, is shut by that text.
  void FoldShutBehindTexts() {
    std::set<std::uint32_t> failed_on;
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (cause_[k] != Causes::kNone && found_.check(k) == "choice-error") failed_on.insert(cause_[k]);
    }
    for (std::uint32_t k = 0; k < found_.size() && !failed_on.empty(); ++k) {
      const std::uint32_t line = found_.line(k);
      if (cause_[k] != Causes::kNone || !OnTable(k) || !IsUnreached(found_.check(k)) || line < 1 ||
          line > table_.size()) {
        continue;
      }
      for (std::uint32_t n = table_.MoveOf(line - 1).first; n != MoveTable::kNone; n = table_.NextRecord(n)) {
        const std::optional<std::uint32_t> own = FindAt("missing-detail", n + 1, kDetailField);
        if (!own || !failed_on.contains(*own)) continue;
        cause_[k] = *own;
        break;
      }
    }
  }

  // Moves no reader reaches that only moves no reader reaches lead to follow
  // from the same cause: the first way in, followed back to a move that has one.
  void FoldKnockOns() {
    std::unordered_map<std::uint32_t, std::uint32_t> unreached;  // a move's last line (from 1) to its finding
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (OnTable(k) && IsUnreached(found_.check(k))) unreached.emplace(found_.line(k), k);
    }
    if (unreached.empty()) return;
    // For each move no reader reaches, the first move that leads to it, and
    // whether all of them are unreached too: finding to (finding of first way in, all unreached).
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, bool>> ways;
    table_.ForEachMove([&](MoveTable::Move from) {
      const auto source = unreached.find(from.last + 1);
      ForEachEntry(MoveRecord(table_.line(from.last)), [&](const MenuEntry& e) {
        for (const std::string_view to : {e.usual, e.alternate}) {
          const MoveTable::Move target = table_.FindMove(to);
          if (target.first == MoveTable::kNone) continue;
          const auto it = unreached.find(target.last + 1);
          if (it == unreached.end() || (source != unreached.end() && source->second == it->second)) continue;
          auto [way, fresh] = ways.try_emplace(it->second, source == unreached.end() ? it->second : source->second,
                                               source != unreached.end());
          if (!fresh) way->second.second = way->second.second && source != unreached.end();
        }
      });
    });
    for (const auto& [k, way] : ways) {
      if (cause_[k] != Causes::kNone || !way.second || way.first == k) continue;
      const std::uint32_t top = Top(way.first);
      if (top != k) cause_[k] = top;
    }
  }

  const Diagnostics& found_;
  const MoveTable& table_;
  std::vector<std::uint32_t> cause_;
};

// The order consequences are told in: the nearest first.
int ConsequenceRank(std::string_view check) {
  static constexpr std::string_view kOrder[] = {"no-start",         "stuck-choice",     "choice-error", "soft-lock",
                                                "unreachable-move", "ending-unreached", "never-taken"};
  return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), check) - std::begin(kOrder));
}

// How a group of consequences reads after "so".
std::string Consequence(std::string_view check, std::size_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  if (check == "unreachable-move") return count + (one ? " move can" : " moves can") + " never be shown";
  if (check == "ending-unreached") return count + (one ? " ending is" : " endings are") + " never reached";
  if (check == "stuck-choice") return count + (one ? " choice changes" : " choices change") + " nothing";
  if (check == "choice-error") return count + (one ? " choice raises" : " choices raise") + " an error";
  if (check == "never-taken") return count + (one ? " target is" : " targets are") + " never taken";
  if (check == "soft-lock") return count + (one ? " screen leads" : " screens lead") + " to no ending";
  if (check == "no-start") return "start-up shows nothing";
  return count + " [" + std::string(check) + "]";
}

}  // namespace

Causes::Causes(const Diagnostics& found, const MoveTable& table) : Causes(Folding(found, table).Run()) {}

Causes::Causes(std::vector<std::uint32_t> cause) : cause_(std::move(cause)) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (cause, finding), in finding order per cause
  for (std::uint32_t k = 0; k < cause_.size(); ++k) {
    if (cause_[k] != kNone) pairs.emplace_back(cause_[k], k);
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  following_.reserve(pairs.size());
  for (const auto& [cause, k] : pairs) {
    auto [group, fresh] = groups_.try_emplace(cause, static_cast<std::uint32_t>(following_.size()), 0);
    ++group->second.second;
    following_.push_back(k);
  }
}

Causes Causes::Kept(const std::vector<std::uint32_t>& renumbered) const {
  std::vector<std::uint32_t> cause;
  for (std::uint32_t k = 0; k < renumbered.size(); ++k) {
    if (renumbered[k] != kNone) cause.push_back(follows(k) ? renumbered[cause_[k]] : kNone);
  }
  return Causes(std::move(cause));
}

std::span<const std::uint32_t> Causes::consequences(std::uint32_t i) const {
  const auto it = groups_.find(i);
  if (it == groups_.end()) return {};
  return std::span<const std::uint32_t>(following_).subspan(it->second.first, it->second.second);
}

std::string ConsequencesText(const std::map<std::string_view, std::size_t>& by_check) {
  std::vector<std::pair<int, std::string_view>> order;
  order.reserve(by_check.size());
  for (const auto& [check, n] : by_check) order.emplace_back(ConsequenceRank(check), check);
  std::sort(order.begin(), order.end());
  std::string told;
  for (const auto& [rank, check] : order) told += (told.empty() ? "" : ", ") + Consequence(check, by_check.at(check));
  return told;
}

}  // namespace velmora
