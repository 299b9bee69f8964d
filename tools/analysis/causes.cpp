#include "tools/analysis/causes.h"

#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/findings.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace velmora {
namespace {

// The findings that only show what cannot be reached, which a fault that
// keeps a part of the story shut explains.
bool IsUnreached(Check check) { return check == Check::kUnreachableMove || check == Check::kEndingUnreached; }

// Works out each finding's cause, one rule at a time, over findings sorted
// by file, line and field.
class CauseRules {
 public:
  CauseRules(const Findings& found, const MoveTable& table)
      : found_(found), table_(table), cause_(found.size(), Causes::kNone), blank_ids_(found.MayHave(Check::kIdBlank)) {}

  std::vector<std::uint32_t> Run() {
    FoldByPlace();
    FoldEventSlips();
    FoldShutMoves();
    FoldLocks();
    NameTops();
    return std::move(cause_);
  }

  // The parts FoldShutMoves found that nothing outside leads into, of more than one move.
  std::vector<std::vector<std::uint32_t>> TakeClosedParts() { return std::move(closed_parts_); }

 private:
  bool OnTable(std::uint32_t k) const { return found_.file(k) == kMoveTablePath; }

  // The first finding at the move table's `line` and `field` (any field when
  // `any_field`), or nothing.
  std::optional<std::uint32_t> FindFirstAt(std::uint32_t line, std::uint32_t field, bool any_field = false) const {
    const auto before = [&](std::uint32_t k) {
      const std::string_view file = found_.file(k);
      if (file != kMoveTablePath) return file < kMoveTablePath;
      if (found_.line(k) != line) return found_.line(k) < line;
      return !any_field && found_.field(k) < field;
    };
    std::uint32_t low = 0;
    std::uint32_t high = static_cast<std::uint32_t>(found_.size());
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (before(mid)) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low == found_.size() || !OnTable(low) || found_.line(low) != line) return std::nullopt;
    if (!any_field && found_.field(low) != field) return std::nullopt;
    return low;
  }

  // The first finding of `check` at the move table's `line` (and `field`, unless 0).
  std::optional<std::uint32_t> FindAt(Check check, std::uint32_t line, std::uint32_t field = 0) const {
    return found_.FindAt(kMoveTablePath, check, line, field);
  }

  // Makes each finding name the top of its chain of causes. The rules never
  // close a chain on itself; should one, its first finding is the top, so
  // that every chain ends at a finding that follows from nothing and no
  // finding is lost from the count.
  void NameTops() {
    constexpr char kUnseen = 0, kOnPath = 1, kDone = 2;
    std::vector<char> state(cause_.size(), kUnseen);
    std::vector<std::uint32_t> top(cause_.size(), Causes::kNone);
    std::vector<std::uint32_t> path;
    for (std::uint32_t k = 0; k < cause_.size(); ++k) {
      if (state[k] == kDone) continue;
      path.clear();
      std::uint32_t at = k;
      while (state[at] == kUnseen && cause_[at] != Causes::kNone) {
        state[at] = kOnPath;
        path.push_back(at);
        at = cause_[at];
      }
      std::uint32_t root = at;
      if (state[at] == kDone) {
        root = top[at];
      } else if (state[at] == kOnPath) {
        const auto loop = std::find(path.begin(), path.end(), at);
        root = *std::min_element(loop, path.end());
        cause_[root] = Causes::kNone;
      }
      state[root] = kDone;
      top[root] = root;
      for (const std::uint32_t p : path) {
        state[p] = kDone;
        top[p] = root;
      }
    }
    for (std::uint32_t k = 0; k < cause_.size(); ++k) cause_[k] = top[k] == k ? Causes::kNone : top[k];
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
          cause = FindAt(Check::kMissingDetail, n + 1, kDetailField);
        }
      }
    });
    return cause;
  }

  // The rules that find a cause at a place the finding's own place names.
  void FoldByPlace() {
    std::optional<std::uint32_t> start, bom;
    // The first record's id without the byte-order mark in front of it.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const std::string_view behind_mark =
        table_.size() > 0 && table_.id(0).starts_with(kBom) ? table_.id(0).substr(kBom.size()) : std::string_view();
    bool unread_details = false;
    std::map<std::uint32_t, std::uint32_t> meant_for;  // a move's last line to the target meant for it
    // A slip on a line after which the reader reads its fields otherwise than
    // written: by line, the first such finding and the first field it spoils.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> misread;
    std::optional<std::uint32_t> meant_ending;  // a slipped "mend" in the first name
    // The ids of the records an LF without CR merged into the line before, to its finding.
    std::map<std::string_view, std::uint32_t> merged;
    // The keys a code written short was meant to record, to its finding.
    std::map<std::string, std::uint32_t, std::less<>> padded;
    // A copy with its id unchanged: the id it was meant to have, and the line of the record it hides, to its finding.
    std::map<std::string, std::uint32_t, std::less<>> copies;
    std::map<std::uint32_t, std::uint32_t> hidden;
    // The line that holds the rest of a record a line end broke off, to the record's finding.
    std::map<std::uint32_t, std::uint32_t> continued;
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!OnTable(k)) continue;
      const Check check = found_.check(k);
      if (check == Check::kMisspeltMend) {
        misread.emplace(found_.line(k), std::pair{k, found_.field(k)});
        if (found_.field(k) == EntryField(1, FieldRole::kName)) meant_ending = meant_ending.value_or(k);
      }
      if (check == Check::kCommaInName) misread.emplace(found_.line(k), std::pair{k, found_.slip_field(k)});
      if (check == Check::kMissingMend && found_.slip_field(k) != 0) {
        misread.emplace(found_.line(k), std::pair{k, found_.slip_field(k)});
        for (const std::uint32_t rest : found_.records(k)) continued.emplace(rest, k);
      }
      if (check == Check::kLfLineEnds && found_.slip_field(k) != 0) {
        const std::uint32_t field = found_.slip_field(k);
        misread.emplace(found_.line(k), std::pair{k, field});
        // "mend" with the LF after it: the ending meant.
        if (field == EntryField(1, FieldRole::kName) && FieldBytes(found_.line(k), field).starts_with(kMenuEnd)) {
          meant_ending = meant_ending.value_or(k);
        }
        for (const std::string_view record : found_.merged(k)) {
          merged.emplace(FirstField(record), k);
          // An ending's record the LF runs into the line: the ending meant.
          if (IsEnding(MoveRecord(record))) meant_ending = meant_ending.value_or(k);
        }
      }
      if (check == Check::kMissingDetail) unread_details = true;
      // A number written short: the event its padded code records is the one meant.
      if (check == Check::kBadEventCode) {
        if (const std::optional<std::string> meant = found_.suggestion(k)) padded.emplace(EventKey(*meant), k);
      }
      if (check == Check::kNoStart || check == Check::kStartError) start = start.value_or(k);
      if (check == Check::kByteOrderMark && found_.line(k) == 1) bom = k;
      // A target with a likely meaning is about the record meant (so these are
      // few), and entries past the tenth about the records they lead to.
      if (check == Check::kDuplicateId) {
        if (const std::optional<std::string> meant = found_.suggestion(k)) {
          copies.emplace(*meant, k);
          if (!found_.records(k).empty()) hidden.emplace(found_.records(k).front(), k);
        }
      }
      if (check == Check::kNoRecord || check == Check::kUnreadEntry || check == Check::kCommaInName ||
          (check == Check::kDuplicateId && found_.suggestion(k))) {
        for (const std::uint32_t record : found_.records(k)) meant_for.emplace(record, k);
      }
    }
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!OnTable(k)) continue;
      const Check check = found_.check(k);
      const std::uint32_t line = found_.line(k);
      const std::uint32_t field = found_.field(k);
      std::optional<std::uint32_t> cause;
      const auto slip = misread.empty() ? misread.end() : misread.find(line);
      if (const auto rest = continued.empty() ? continued.end() : continued.find(line);
          rest != continued.end() && rest->second != k) {
        // The rest of a record a line end broke off, which the reader takes for a record.
        cause = rest->second;
      } else if (!continued.empty() &&
                 (check == Check::kDuplicateId || check == Check::kNoStart || check == Check::kStartError) &&
                 (cause = BrokenRestShown(k, continued))) {
        // A record of that id the reader shows is that rest.
      } else if (slip != misread.end() && slip->second.first != k &&
                 (field >= slip->second.second ||
                  (check == Check::kSoftLock && (slip->second.second == EntryField(1, FieldRole::kName) ||
                                                 LeadsPast(k, line, slip->second.second))) ||
                  (check == Check::kChoiceError &&
                   EntryField(MeaningOf(field).entry, FieldRole::kEvent) >= slip->second.second))) {
        // What the reader makes of the fields past the slip, a choice whose code lies past it, and a
        // meant ending's screen.
        cause = slip->second.first;
      } else if (check == Check::kNoRecord) {
        const FieldMeaning meaning = MeaningOf(field);
        if (const auto into = merged.empty() ? merged.end() : merged.find(ValueOf(k)); into != merged.end()) {
          // The target's record is there, merged into the line before by an LF without CR.
          cause = into->second;
        } else if (meaning.role == FieldRole::kUsual &&
                   (cause = FindAt(Check::kBadEventCode, line, EntryField(meaning.entry, FieldRole::kEvent)))) {
          // The entry's code raises an error before it would lead there.
        } else if (bom && !behind_mark.empty() && ValueOf(k) == behind_mark) {
          // The first record is the one meant: the mark in front of its id makes it another.
          cause = bom;
        } else if (const auto copy = copies.empty() ? copies.end() : copies.find(ValueOf(k)); copy != copies.end()) {
          // The record meant is there, a copy whose id was left as it was.
          cause = copy->second;
        } else {
          // Or there with a blank at an end of its id.
          cause = BlankRecordMeant(k);
        }
      } else if (check == Check::kDuplicateId && !hidden.empty() && hidden.contains(line)) {
        // The record a copy hides: the copy tells it.
        cause = hidden.at(line);
      } else if (check == Check::kNeverRecorded && !padded.empty()) {
        if (const auto it = padded.find(EventKey(ValueOf(k))); it != padded.end()) cause = it->second;
      } else if (check == Check::kNoEnding) {
        cause = meant_ending;
      } else if (check == Check::kStuckChoice) {
        cause = FindAt(Check::kNoRecord, line, field);
        // An alternate that is the usual target again has its finding there.
        if (const FieldMeaning meaning = MeaningOf(field); !cause && meaning.role == FieldRole::kAlternate) {
          const std::uint32_t usual = EntryField(meaning.entry, FieldRole::kUsual);
          if (FieldBytes(line, usual) == ValueOf(k)) cause = FindAt(Check::kNoRecord, line, usual);
        }
      } else if (check == Check::kChoiceError) {
        const std::optional<std::uint32_t> mend = FindAt(Check::kMissingMend, line);
        if (mend && found_.field(*mend) <= field) {
          cause = mend;
        } else if ((cause = FindAt(Check::kBadEventCode, line, EntryField(MeaningOf(field).entry, FieldRole::kEvent)))) {
          // the entry's own event code
        } else if (unread_details) {
          cause = UnreadDetailBehind(line, field);
        }
      } else if (check == Check::kNoStart) {
        // The mark's bytes are the first id's start, which is then not "000".
        cause = bom;
      } else if (check == Check::kStartError && unread_details) {
        // Start-up fails on the text of the record it shows.
        if (const MoveTable::Move first = table_.FindMove(kFirstMove); first.first != MoveTable::kNone) {
          cause = FindAt(Check::kMissingDetail, first.last + 1, kDetailField);
        }
      } else if (IsUnreached(check) || check == Check::kNeverTaken) {
        if (start) {
          cause = start;
        } else if (const auto it = meant_for.find(line); it != meant_for.end() && IsUnreached(check)) {
          cause = it->second;
        }
      }
      if (cause && *cause != k) cause_[k] = *cause;
    }
  }

  // The finding of a broken record whose rest is the record the reader shows
  // for finding `k`'s move: the last record a duplicate id names, or the
  // first move's at start-up.
  std::optional<std::uint32_t> BrokenRestShown(std::uint32_t k,
                                               const std::map<std::uint32_t, std::uint32_t>& continued) const {
    std::uint32_t shown = 0;
    if (found_.check(k) == Check::kDuplicateId) {
      if (found_.records(k).empty()) return std::nullopt;
      shown = found_.records(k).front();
    } else {
      const MoveTable::Move first = table_.FindMove(kFirstMove);
      if (first.first == MoveTable::kNone) return std::nullopt;
      shown = first.last + 1;
    }
    const auto it = continued.find(shown);
    if (it == continued.end()) return std::nullopt;
    return it->second;
  }

  // Whether every place the cause of finding `k` may be at is on `line` at
  // `field` or past it: a screen held for what the reader misreads there.
  bool LeadsPast(std::uint32_t k, std::uint32_t line, std::uint32_t field) const {
    const std::span<const Lead> leads = found_.leads(k);
    return !leads.empty() &&
           std::all_of(leads.begin(), leads.end(), [&](const Lead& l) { return l.line == line && l.field >= field; });
  }

  // The id-blank finding of the record a no-record finding `k` names as
  // meant, when that record's id is the target but for its blanks.
  std::optional<std::uint32_t> BlankRecordMeant(std::uint32_t k) const {
    if (!blank_ids_ || found_.check(k) != Check::kNoRecord || found_.records(k).empty()) return std::nullopt;
    const std::uint32_t line = found_.records(k).front();
    const std::optional<std::uint32_t> blank = FindAt(Check::kIdBlank, line, kIdField);
    if (!blank) return std::nullopt;
    std::string_view id = table_.id(line - 1);
    id.remove_prefix(std::min(id.find_first_not_of(' '), id.size()));
    id.remove_suffix(id.size() - (id.find_last_not_of(' ') + 1));
    return id == ValueOf(k) ? blank : std::nullopt;
  }

  // The bytes of field `field` of the move table's line `line`.
  std::string_view FieldBytes(std::uint32_t line, std::uint32_t field) const {
    const ByteSpan span = FieldSpan(table_, line, field);
    return table_.bytes().substr(span.begin, span.end - span.begin);
  }

  // The bytes of the move table's field a finding is at.
  std::string_view ValueOf(std::uint32_t k) const {
    const std::uint32_t line = found_.line(k);
    if (!OnTable(k) || line < 1 || line > table_.size() || found_.field(k) == 0) return {};
    const ByteSpan span = FieldSpan(table_, line, found_.field(k));
    return table_.bytes().substr(span.begin, span.end - span.begin);
  }

  // What keeps an event from ever ending, by its key: never recorded, a flag
  // in the wrong case, a number out of the table; the first of each, a
  // code meant to record it before one that only tests it.
  std::map<std::string, std::uint32_t, std::less<>> EventSlips() const {
    std::map<std::string, std::uint32_t, std::less<>> slips;
    std::map<std::string, std::uint32_t, std::less<>> testing;  // out-of-range codes that only test
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      const Check check = found_.check(k);
      if (!OnTable(k)) continue;
      if (check != Check::kNeverRecorded && check != Check::kFlagCase && check != Check::kFullEvent && check != Check::kEventBelowOne)
        continue;
      const EventCode code = ClassifyEventCode(ValueOf(k));
      const bool meant =
          check != Check::kFullEvent && check != Check::kEventBelowOne ? true : code.kind == EventCode::Kind::kRecords;
      (meant ? slips : testing).emplace(std::string(code.key), k);
    }
    for (auto& [key, k] : testing) slips.emplace(key, k);
    return slips;
  }

  // A target never taken, because its event never ends for a slip of its
  // own; what taking an entry shows each time, under the code's finding.
  void FoldEventSlips() {
    constexpr Check kFolded[] = {Check::kFullEventReached, Check::kFullEvent, Check::kEventBelowOne,
                                 Check::kSameAlternate, Check::kNeverTaken};
    constexpr Check kSlips[] = {Check::kNeverRecorded, Check::kFlagCase, Check::kFullEvent, Check::kEventBelowOne};
    const auto any = [&](const auto& checks) {
      return std::any_of(std::begin(checks), std::end(checks), [&](Check c) { return found_.MayHave(c); });
    };
    if (!any(kFolded) && !(found_.MayHave(Check::kNoRecord) && any(kSlips))) return;
    const auto slips = EventSlips();
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (cause_[k] != Causes::kNone || !OnTable(k)) continue;
      const Check check = found_.check(k);
      const std::uint32_t line = found_.line(k);
      const std::uint32_t field = found_.field(k);
      if (check == Check::kFullEventReached) {
        if (const auto code = FindAt(Check::kFullEvent, line, field)) cause_[k] = *code;
        continue;
      }
      if ((check == Check::kFullEvent || check == Check::kEventBelowOne) && !slips.empty()) {
        // One number out of the table, however many entries use it: the first (a record meant) tells it.
        const auto it = slips.find(EventKey(ValueOf(k)));
        if (it != slips.end() && it->second != k && found_.check(it->second) == check) cause_[k] = it->second;
        continue;
      }
      if (check == Check::kSameAlternate) {
        // A code that only tests an event nothing records: the test was meant as the record.
        const std::uint32_t event = EntryField(MeaningOf(field).entry, FieldRole::kEvent);
        if (const auto slip = FindAt(Check::kNeverRecorded, line, event)) cause_[k] = *slip;
        continue;
      }
      if (check == Check::kNoRecord) {
        // An alternate no record has, behind an event that never ends for a slip of its own.
        const FieldMeaning meaning = MeaningOf(field);
        if (slips.empty() || meaning.role != FieldRole::kAlternate) continue;
        const auto it = slips.find(EventKey(FieldBytes(line, EntryField(meaning.entry, FieldRole::kEvent))));
        if (it != slips.end() && it->second != k) cause_[k] = it->second;
        continue;
      }
      if (check != Check::kNeverTaken) continue;
      const FieldMeaning meaning = MeaningOf(field);
      if (meaning.role == FieldRole::kUsual) {
        // Its event has always ended here: an entry that records it again says why.
        if (const auto again = FindAt(Check::kRecordedAgain, line, EntryField(meaning.entry, FieldRole::kEvent))) {
          cause_[k] = *again;
        }
        continue;
      }
      if (slips.empty() || meaning.role != FieldRole::kAlternate) continue;
      const MoveRecord record(table_.line(line - 1));
      const std::string_view code =
          record.Field(static_cast<int>(EntryField(MeaningOf(field).entry, FieldRole::kEvent)));
      if (const auto it = slips.find(EventKey(code)); it != slips.end()) cause_[k] = it->second;
    }
  }

  // A move no reader reaches follows from what shuts its ways in: a way from
  // a move shown, by the finding at that target (a target never taken, a
  // choice that fails); a way from a move never shown, by that move's cause.
  // What no way leads to is a cause of its own, and so are the first of a
  // part only such moves lead into, with the rest under them.
  void FoldShutMoves() {
    std::unordered_map<std::uint32_t, std::uint32_t> unreached;  // a move's last line (from 1) to its finding
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (OnTable(k) && IsUnreached(found_.check(k)) && !found_.incomplete(k)) unreached.emplace(found_.line(k), k);
    }
    if (unreached.empty()) return;
    std::unordered_map<std::uint32_t, std::optional<std::uint32_t>>
        direct;  // finding to the block of its first way from a move shown
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> next;  // finding to those of the moves it leads to
    // The records an LF without CR merged into a line are no records: what
    // only they lead to is shut by that LF.
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!OnTable(k) || found_.check(k) != Check::kLfLineEnds) continue;
      for (const std::string_view record : found_.merged(k)) {
        ForEachEntry(MoveRecord(record), [&](const MenuEntry& e) {
          if (e.ghost || e.name.empty()) return;
          for (const std::string_view to : {e.usual, e.alternate}) {
            const MoveTable::Move target = table_.FindMove(to);
            if (target.first == MoveTable::kNone) continue;
            if (const auto it = unreached.find(target.last + 1); it != unreached.end())
              direct.try_emplace(it->second, k);
          }
        });
      }
    }
    table_.ForEachMove([&](MoveTable::Move from) {
      const std::uint32_t line = from.last + 1;
      const auto source = unreached.find(line);
      ForEachEntry(MoveRecord(table_.line(from.last)), [&](const MenuEntry& e) {
        if (e.ghost || e.name.empty()) return;
        const bool alternate = e.event != kNoEvent && e.alternate != e.usual;
        for (const auto& [to, field] :
             {std::pair{e.usual, e.usual_field()}, std::pair{e.alternate, e.alternate_field()}}) {
          if (field == e.alternate_field() && !alternate) continue;
          const MoveTable::Move target = table_.FindMove(to);
          if (target.first == MoveTable::kNone) continue;
          const auto it = unreached.find(target.last + 1);
          if (it == unreached.end() || it == source) continue;
          if (source != unreached.end()) {
            next[source->second].push_back(it->second);
            continue;
          }
          auto& block = direct[it->second];
          if (block) continue;
          block = FindAt(Check::kNeverTaken, line, field);
          if (!block) block = FindAt(Check::kChoiceError, line, e.name_field());
        }
      });
    });
    std::vector<std::uint32_t> queue;
    std::vector<char> placed(found_.size(), 0);
    const auto place = [&](std::uint32_t k) {
      placed[k] = 1;
      queue.push_back(k);
    };
    const auto is_move = [&](std::uint32_t k) {
      return OnTable(k) && unreached.contains(found_.line(k)) && unreached.at(found_.line(k)) == k;
    };
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!is_move(k)) continue;
      if (cause_[k] == Causes::kNone) {
        if (const auto it = direct.find(k); it != direct.end() && it->second && *it->second != k)
          cause_[k] = *it->second;
      }
      if (cause_[k] != Causes::kNone) place(k);
    }
    // What the shut moves lead to is shut by the same.
    const auto spread = [&](std::size_t from) {
      for (std::size_t q = from; q < queue.size(); ++q) {
        for (const std::uint32_t n : next[queue[q]]) {
          if (placed[n]) continue;
          cause_[n] = queue[q];
          place(n);
        }
      }
    };
    spread(0);
    // What is left no move shown leads into. Each part of it that nothing
    // outside leads into is a cause of its own, at its first move, with the
    // rest of the part and what it leads to under it.
    std::vector<std::uint32_t> left;
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      if (!placed[k] && is_move(k)) left.push_back(k);
    }
    for (const std::vector<std::uint32_t>& part : PartsNothingLeadsInto(left, next)) {
      const std::size_t from = queue.size();
      place(part.front());
      spread(from);
      if (part.size() > 1) closed_parts_.push_back(part);
    }
  }

  // Of the findings `moves` (in order) and the ways `next` between them, the
  // sets in which each leads to every other (a loop, or one move alone) that
  // no other of `moves` leads into; each in order, the sets by their first.
  static std::vector<std::vector<std::uint32_t>> PartsNothingLeadsInto(
      const std::vector<std::uint32_t>& moves,
      const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& next) {
    const auto n = static_cast<std::uint32_t>(moves.size());
    std::unordered_map<std::uint32_t, std::uint32_t> local;
    for (std::uint32_t v = 0; v < n; ++v) local.emplace(moves[v], v);
    std::vector<std::vector<std::uint32_t>> out_of(n);
    for (std::uint32_t v = 0; v < n; ++v) {
      const auto it = next.find(moves[v]);
      if (it == next.end()) continue;
      for (const std::uint32_t to : it->second) {
        if (const auto w = local.find(to); w != local.end() && w->second != v) out_of[v].push_back(w->second);
      }
    }
    // Tarjan's strongly connected components, without recursion.
    constexpr std::uint32_t kUnset = Causes::kNone;
    std::vector<std::uint32_t> index(n, kUnset), low(n, 0), part(n, kUnset), stack;
    std::vector<char> stacked(n, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // a move and its next way to follow
    std::uint32_t counter = 0, parts = 0;
    const auto enter = [&](std::uint32_t v) {
      index[v] = low[v] = counter++;
      stack.push_back(v);
      stacked[v] = 1;
      calls.emplace_back(v, 0);
    };
    for (std::uint32_t s = 0; s < n; ++s) {
      if (index[s] != kUnset) continue;
      enter(s);
      while (!calls.empty()) {
        const std::uint32_t v = calls.back().first;
        if (const std::uint32_t e = calls.back().second++; e < out_of[v].size()) {
          const std::uint32_t w = out_of[v][e];
          if (index[w] == kUnset) {
            enter(w);
          } else if (stacked[w]) {
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        calls.pop_back();
        if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
        if (low[v] != index[v]) continue;
        for (std::uint32_t w = kUnset; w != v;) {
          w = stack.back();
          stack.pop_back();
          stacked[w] = 0;
          part[w] = parts;
        }
        ++parts;
      }
    }
    std::vector<char> led_into(parts, 0);
    for (std::uint32_t v = 0; v < n; ++v) {
      for (const std::uint32_t w : out_of[v]) {
        if (part[w] != part[v]) led_into[part[w]] = 1;
      }
    }
    // Members come in order, so each set's first member is its smallest, and the sets come by it.
    std::vector<std::uint32_t> slot(parts, kUnset);
    std::vector<std::vector<std::uint32_t>> found;
    for (std::uint32_t v = 0; v < n; ++v) {
      if (led_into[part[v]]) continue;
      if (slot[part[v]] == kUnset) {
        slot[part[v]] = static_cast<std::uint32_t>(found.size());
        found.emplace_back();
      }
      found[slot[part[v]]].push_back(moves[v]);
    }
    return found;
  }

  // The finding at a lead's place that a screen held there follows from:
  // the slip a failing choice or a never-read entry shows, a target never
  // taken for a reason of its own, a part with no way out, or the screen
  // where the reader was held before.
  std::optional<std::uint32_t> AtLead(const Lead& lead) const {
    const std::optional<std::uint32_t> first = FindFirstAt(lead.line, lead.field);
    for (std::uint32_t k = first.value_or(static_cast<std::uint32_t>(found_.size()));
         k < found_.size() && OnTable(k) && found_.line(k) == lead.line && found_.field(k) == lead.field; ++k) {
      const Check check = found_.check(k);
      if (check == Check::kNoRecord || check == Check::kChoiceError || check == Check::kUnreadEntry || check == Check::kNoWayOut ||
          check == Check::kMisspeltMend || check == Check::kSoftLock || (check == Check::kNeverTaken && cause_[k] != Causes::kNone)) {
        return k;
      }
    }
    return std::nullopt;
  }

  // A screen from which no ending can be reached follows from the first of
  // its leads that names a finding; in a story no move ends, everything of
  // the kind follows from that.
  void FoldLocks() {
    std::optional<std::uint32_t> no_ending;
    for (std::uint32_t k = 0; k < found_.size() && !no_ending; ++k) {
      if (found_.check(k) == Check::kNoEnding) no_ending = k;
    }
    for (std::uint32_t k = 0; k < found_.size(); ++k) {
      const Check check = found_.check(k);
      if (cause_[k] != Causes::kNone || !OnTable(k) || (check != Check::kSoftLock && check != Check::kNoWayOut)) continue;
      if (no_ending) {
        cause_[k] = *no_ending;
        continue;
      }
      for (const Lead& lead : found_.leads(k)) {
        const std::optional<std::uint32_t> cause = AtLead(lead);
        if (!cause || *cause == k) continue;
        cause_[k] = *cause;
        break;
      }
    }
  }

  const Findings& found_;
  const MoveTable& table_;
  std::vector<std::uint32_t> cause_;
  bool blank_ids_;  // some record's id may have a blank at an end
  std::vector<std::vector<std::uint32_t>> closed_parts_;
};

// How a group of consequences reads after "so".
std::string Consequence(Check check, std::size_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  if (check == Check::kUnreachableMove) return count + (one ? " move can" : " moves can") + " never be shown";
  if (check == Check::kEndingUnreached) return count + (one ? " ending is" : " endings are") + " never reached";
  if (check == Check::kStuckChoice) return count + (one ? " choice changes" : " choices change") + " nothing";
  if (check == Check::kChoiceError) return count + (one ? " choice raises" : " choices raise") + " an error";
  if (check == Check::kNeverTaken) return count + (one ? " target is" : " targets are") + " never taken";
  if (check == Check::kSoftLock) return count + (one ? " screen leads" : " screens lead") + " to no ending";
  if (check == Check::kNoStart) return "start-up shows nothing";
  if (check == Check::kNoEnding) return "no move ends the story";
  if (check == Check::kFullEvent || check == Check::kEventBelowOne)
    return count + (one ? " more code uses" : " more codes use") + " the number";
  if (check == Check::kFullEventReached) return count + (one ? " choice shows" : " choices show") + " \"full event!!\"";
  if (check == Check::kSameAlternate)
    return count + (one ? " entry leads" : " entries lead") + " the same way whether the event has ended or not";
  if (check == Check::kNoRecord) return count + (one ? " target has" : " targets have") + " no record";
  if (check == Check::kNoWayOut)
    return count + (one ? " part of the story has" : " parts of the story have") + " no way out";
  if (check == Check::kMissingDetail)
    return count + (one ? " detail text cannot" : " detail texts cannot") + " be read";
  if (check == Check::kBadEventCode) return count + (one ? " event code is" : " event codes are") + " no number";
  if (check == Check::kMissingMend) return count + (one ? " record has" : " records have") + " no \"mend\"";
  if (check == Check::kDuplicateId) return count + (one ? " record is" : " records are") + " hidden by another";
  if (check == Check::kStartError) return "start-up raises an error";
  return count + " [" + std::string(NameOf(check)) + "]";
}

}  // namespace

// The order consequences are told in: the nearest first.
int ConsequenceRank(Check check) {
  static constexpr Check kOrder[] = {
      Check::kNoStart,  Check::kNoRecord, Check::kStuckChoice,     Check::kChoiceError,     Check::kNoEnding,
      Check::kNoWayOut, Check::kSoftLock, Check::kUnreachableMove, Check::kEndingUnreached, Check::kNeverTaken};
  return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), check) - std::begin(kOrder));
}

Causes::Causes(const Findings& found, const MoveTable& table) {
  CauseRules rules(found, table);
  *this = Causes(rules.Run());
  closed_parts_ = rules.TakeClosedParts();
}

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
  Causes kept(std::move(cause));
  for (const std::vector<std::uint32_t>& part : closed_parts_) {
    std::vector<std::uint32_t> moves;
    for (const std::uint32_t k : part) {
      if (renumbered[k] != kNone) moves.push_back(renumbered[k]);
    }
    if (moves.size() == part.size()) kept.closed_parts_.push_back(std::move(moves));
  }
  return kept;
}

std::span<const std::uint32_t> Causes::consequences(std::uint32_t i) const {
  const auto it = groups_.find(i);
  if (it == groups_.end()) return {};
  return std::span<const std::uint32_t>(following_).subspan(it->second.first, it->second.second);
}

std::string ConsequencesText(const std::map<Check, std::size_t>& by_check) {
  // Those of no rank by their names.
  std::vector<std::tuple<int, std::string_view, Check>> order;
  order.reserve(by_check.size());
  for (const auto& [check, n] : by_check) order.emplace_back(ConsequenceRank(check), NameOf(check), check);
  std::sort(order.begin(), order.end());
  std::string told;
  for (const auto& [rank, name, check] : order) {
    told += (told.empty() ? "" : ", ") + Consequence(check, by_check.at(check));
  }
  return told;
}

}  // namespace velmora
