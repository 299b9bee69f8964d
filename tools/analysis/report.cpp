/*
 * Writes a run's findings as plain text, JSON or SARIF, and saves the choices that reproduce them.
 * The constructor sorts the findings and keeps in list_ those severe enough; Fold then links each
 * consequence to its cause by position in list_, and the writers read those links. Fold has to run
 * before a writer if causes are to be told. Two kinds of index are in play: k is a position in
 * list_, while Located::finding is one in the Diagnostics.
 */
#include "tools/analysis/report.h"

#include "display/display_text.h"
#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/field_position.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

// Compact, on one line, with UTF-8 left unescaped. The replace handler puts U+FFFD for bytes that
// aren't valid UTF-8, where the default would throw.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The filter, the written levels and the SARIF rule defaults all go through here, so they agree on
// what werror raises.
Severity Shown(Severity severity, const ReportOptions& options) {
  return options.werror && severity == Severity::kWarning ? Severity::kError : severity;
}

// A path as a relative URI reference: its bytes, with those a URI may not
// hold as they are percent-encoded.
std::string UriOf(std::string_view path) {
  std::string uri;
  for (const char c : path) {
    // std::isalnum is undefined for negative values, which a plain char from 0x80 up can be. A
    // space comes out as %20, and a multi-byte character as one %XX for each byte.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::string_view("/._-~").find(c) != std::string_view::npos) {
      uri.push_back(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      uri += hex;
    }
  }
  return uri;
}

// `s` as a JSON string, as Dump writes it: plain ASCII as it is, anything
// else through the library, which escapes and mends it.
void AppendJsonString(std::string& to, std::string_view s) {
  // A quote, a backslash, a control character below 0x20 or a byte from 0x80 up sends the string
  // through the library, so this test must not let through anything Dump would change.
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (plain) {
    to.push_back('"');
    to.append(s);
    to.push_back('"');
  } else {
    to.append(Dump(Json(std::string(s))));
  }
}

// JSON written straight into a string, byte for byte as Dump writes it: a
// flood of findings is written several times faster than through the
// library's objects. Commas go where the values say.
class JsonOut {
 public:
  // Only a reference is kept, so the string must outlive this object. A new JsonOut starts with no
  // comma due, whatever the string already holds.
  explicit JsonOut(std::string& to) : to_(to) {}
  JsonOut& Open(char bracket) {
    Comma();
    to_.push_back(bracket);
    first_ = true;
    return *this;
  }
  JsonOut& Close(char bracket) {
    to_.push_back(bracket);
    // The closed object or array is itself a value of the one around it, so whatever comes next
    // there needs a comma. This is why one flag does for any depth of nesting.
    first_ = false;
    return *this;
  }
  JsonOut& Key(std::string_view name) {
    Comma();
    // The name is written unescaped, so it must be plain text without quotes or backslashes.
    to_.append("\"").append(name).append("\":");
    // The value right after a key takes no comma: Key("a").Number(1).Key("b") in a new object
    // gives "a":1,"b": with the one comma before the second key.
    first_ = true;
    return *this;
  }
  JsonOut& Number(std::uint64_t n) {
    Comma();
    to_.append(std::to_string(n));
    return *this;
  }
  JsonOut& String(std::string_view s) {
    Comma();
    AppendJsonString(to_, s);
    return *this;
  }
  JsonOut& True() {
    Comma();
    to_.append("true");
    return *this;
  }

 private:
  void Comma() {
    if (!first_) to_.push_back(',');
    first_ = false;
  }
  std::string& to_;
  bool first_ = true;
};

Json FigureJson(const SummaryFigure& figure) {
  if (figure.is_list) return Json(figure.names);
  // The test is whether a flag is present, so one that is false is still written as false and not
  // as a count.
  return figure.flag ? Json(*figure.flag) : Json(figure.count);
}

}  // namespace

std::string ShownPath(std::string_view file, const ReportOptions& options) {
  if (!options.cwd_paths) return std::string(file);
  // Works on the text of the path alone, without touching the disk: folder "." and file "a/b" give
  // "a/b", folder "story" gives "story/a/b".
  return (std::filesystem::path(options.folder) / std::filesystem::path(file)).lexically_normal().string();
}

// Sorts the findings in place. Positions in list_ refer to that order, so the findings must not be
// sorted anew, added to or removed while the report is in use.
Report::Report(Diagnostics& found, const MoveTable* table, ReportOptions options)
    : found_(found), table_(table), options_(std::move(options)) {
  // Folding finds causes by their place, in order.
  found_.Sort();
  list_.reserve(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    // The bound is held against the raised severity, so with werror a warning passes a bound of
    // error. A finding dropped here can't serve as a cause either, since FindAt searches list_
    // only.
    if (Shown(found_.severity(i), options_) >= options_.min_severity) {
      list_.push_back(Located{static_cast<std::uint32_t>(i)});
    }
  }
}

Severity Report::severity(const Located& l) const { return Shown(found_.severity(l.finding), options_); }

// `k` is a position in list_. The counts are filled at the end of Fold, so before that this is 0.
std::uint32_t Report::consequences(std::uint32_t k) const {
  const auto it = consequences_.find(k);
  return it == consequences_.end() ? 0 : it->second;
}

Report::Place Report::At(std::string_view file, std::uint32_t line, std::uint32_t field) const {
  // paths_ keeps the shown path of each file already met, so a flood of findings on one file
  // builds its path once.
  auto [path, fresh] = paths_.try_emplace(file);
  if (fresh) path->second = ShownPath(file, options_);
  Place place{path->second, std::max<std::uint32_t>(line, 1), 1, 1, {}, {}};
  // Off the move table, or for a whole file, the place keeps column 1 and an empty move id, which
  // the writers take as "not in a record".
  if (table_ != nullptr && file == kMoveTablePath && line >= 1 && line <= table_->size()) {
    const std::string_view text = table_->line(line - 1);
    const auto start = static_cast<std::size_t>(text.data() - table_->bytes().data());
    const ByteSpan bytes = FieldSpan(*table_, line, field);
    place.column = CharacterColumn(text, bytes.begin - start);
    place.end_column = CharacterColumn(text, bytes.end - start);
    place.move_id = FirstField(text);
  }
  return place;
}

Report::Place Report::PlaceOf(const Located& l) const {
  const std::size_t i = l.finding;
  Place place = At(found_.file(i), found_.line(i), found_.field(i));
  const std::uint32_t end_line = found_.end_line(i);
  // An end line of 0 means the finding has no move its reproduction ends on, and end_move stays
  // empty.
  if (table_ != nullptr && end_line >= 1 && end_line <= table_->size()) {
    place.end_move = FirstField(table_->line(end_line - 1));
  }
  return place;
}

// Finds a finding of `check` on the move table by binary search, then a scan of those at the same
// place, since several checks may report there. Field 0 takes any field of the line, and the
// lowest one wins. The result is a position in list_, not an index into the findings.
std::optional<std::uint32_t> Report::FindAt(std::string_view check, std::uint32_t line, std::uint32_t field) const {
  // The list keeps the findings' order: by file, line and field.
  const auto before = [&](const Located& l) {
    const std::string_view file = found_.file(l.finding);
    if (file != kMoveTablePath) return file < kMoveTablePath;
    if (found_.line(l.finding) != line) return found_.line(l.finding) < line;
    // With field 0 the fields are left out of the comparison, so the search lands on the first
    // finding of the line.
    return field != 0 && found_.field(l.finding) < field;
  };
  const auto at = [&](const Located& l) {
    return found_.file(l.finding) == kMoveTablePath && found_.line(l.finding) == line &&
           (field == 0 || found_.field(l.finding) == field);
  };
  auto it = std::partition_point(list_.begin(), list_.end(), before);
  for (; it != list_.end() && at(*it); ++it) {
    if (found_.check(it->finding) == check) return static_cast<std::uint32_t>(it - list_.begin());
  }
  return std::nullopt;
}

namespace {

// The findings that only show what cannot be reached, which a fault that
// keeps a part of the story shut explains.
bool IsUnreached(std::string_view check) { return check == "unreachable-move" || check == "ending-unreached"; }

}  // namespace

// The top of `k`'s chain of causes.
std::uint32_t Report::TopCause(std::uint32_t k) const {
  // The count of steps ends the walk even if causes ever formed a ring.
  for (std::size_t steps = 0; list_[k].follows() && steps < list_.size(); ++steps) k = list_[k].cause;
  return k;
}

// Moves no reader reaches that only moves no reader reaches lead to follow
// from the same cause: the first way in, followed back to a move that has one.
void Report::FoldKnockOns() {
  std::unordered_map<std::uint32_t, std::uint32_t> unreached;  // a move's last line (from 1) to its finding
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    const std::uint32_t i = list_[k].finding;
    // The findings are looked up below by a move's last line, from 1. When both checks report the
    // same move, emplace keeps the first.
    if (found_.file(i) == kMoveTablePath && IsUnreached(found_.check(i))) unreached.emplace(found_.line(i), k);
  }
  if (unreached.empty()) return;
  const MoveTable& table = *table_;
  // For each move no reader reaches, the first move that leads to it, and whether all of them are unreached too.
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, bool>>
      ways;  // finding to (finding of first way in, all unreached)
  table.ForEachMove([&](MoveTable::Move from) {
    // No entry here means this move is not reported as unreached, so whatever it leads to has a
    // way in that is not explained by another finding.
    const auto source = unreached.find(from.last + 1);
    ForEachEntry(MoveRecord(table.line(from.last)), [&](int, const MenuEntry& e) {
      for (const std::string_view to : {e.usual, e.alternate}) {
        const MoveTable::Move target = table.FindMove(to);
        if (target.first == MoveTable::kNone) continue;
        const auto it = unreached.find(target.last + 1);
        // A target that isn't reported needs no cause, and a move that leads to itself tells
        // nothing about why it is shut.
        if (it == unreached.end() || (source != unreached.end() && source->second == it->second)) continue;
        // try_emplace keeps the first way in. When that comes from a move not reported, the
        // target's own finding fills the place and the flag is false, so the loop below passes it
        // over.
        auto [way, fresh] = ways.try_emplace(it->second, source == unreached.end() ? it->second : source->second,
                                             source != unreached.end());
        // One way in from a move not reported is enough to clear the flag, and it stays cleared.
        if (!fresh) way->second.second = way->second.second && source != unreached.end();
      }
    });
  });
  for (const auto& [k, way] : ways) {
    // A cause found earlier by Fold is more direct and is kept.
    if (list_[k].follows() || !way.second || way.first == k) continue;
    const std::uint32_t top = TopCause(way.first);
    // Guards against rings. If two unreached moves lead only to each other, the first one handled
    // follows the second; the second then finds itself at the top of the chain and stays a finding
    // of its own.
    if (top != k) list_[k].cause = top;
  }
}

// The missing-detail finding of a record the move the entry at `field` of
// `line` leads to loads, when there is one: taking the entry fails on that text.
std::optional<std::uint32_t> Report::UnreadDetailBehind(std::uint32_t line, std::uint32_t field) const {
  // Fields 1 to 4 come before the entries, so a lower field can't name one.
  if (line < 1 || line > table_->size() || field < 5) return std::nullopt;
  std::optional<std::uint32_t> cause;
  ForEachEntry(MoveRecord(table_->line(line - 1)), [&](int i, const MenuEntry& e) {
    // Entry names are at fields 5, 9, 13 and so on, so field 9 picks i = 1. The walk over the
    // entries isn't cut short, so once a cause is found the rest are passed over here.
    if (cause || static_cast<std::uint32_t>(4 * i + 5) != field) return;  // i counts from 0
    for (const std::string_view to : {e.usual, e.alternate}) {
      // A move can span several records, and a missing detail in any of them counts. Records count
      // from 0 and findings from 1, hence n + 1; field 3 is where the check reports.
      for (std::uint32_t n = table_->FindMove(to).first; n != MoveTable::kNone && !cause; n = table_->NextRecord(n)) {
        cause = FindAt("missing-detail", n + 1, 3);
      }
    }
  });
  return cause;
}

// The no-record finding of the first target of the record at `line`, when
// every target of every entry it shows is a move no record has: a screen that
// can go nowhere is stuck because of them.
std::optional<std::uint32_t> Report::NowhereToGo(std::uint32_t line) const {
  if (line < 1 || line > table_->size()) return std::nullopt;
  std::optional<std::uint32_t> first;
  bool all_missing = true;
  const int count = ForEachEntry(MoveRecord(table_->line(line - 1)), [&](int i, const MenuEntry& e) {
    // An entry without a name is passed over and doesn't count against the result.
    if (!all_missing || e.name.empty()) return;
    const auto b = static_cast<std::uint32_t>(4 * i);
    const std::optional<std::uint32_t> usual = FindAt("no-record", line, b + 6);
    // The alternate matters only when the entry has an event and the two targets differ; otherwise
    // the finding on the usual target speaks for both. For the first entry the targets are fields
    // 6 and 8.
    const bool alternate = e.event != kNoEvent && e.alternate != e.usual;
    // A ghost entry, or one target without a no-record finding, is enough to say the screen isn't
    // stuck for this reason.
    all_missing = !e.ghost && usual && (!alternate || FindAt("no-record", line, b + 8));
    if (!first) first = usual;
  });
  // When all the entries are nameless, `first` is still empty, so there is no cause then either.
  return count > 0 && all_missing ? first : std::nullopt;
}

// Gives each consequence its cause, then counts consequences under the topmost ones. The first
// pass gathers causes that may lie anywhere in the list, the second picks one by kind of check,
// and two more steps trace unreached moves back to a failed text or to other unreached moves. It
// adds to the counts it finds, so it is to run once for a report.
void Report::Fold() {
  std::optional<std::uint32_t> start, bom;
  bool unread_details = false;
  std::map<std::uint32_t, std::uint32_t> meant_for;  // a move's last line to the target meant for it
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    const std::uint32_t i = list_[k].finding;
    if (found_.file(i) != kMoveTablePath) continue;
    const std::string_view check = found_.check(i);
    if (check == "missing-detail") unread_details = true;
    // The first such finding is kept and stands for a story that doesn't start.
    if (check == "no-start" || check == "start-error") start = start.value_or(k);
    // Only a mark at the head of the file can spoil the first id.
    if (check == "byte-order-mark" && found_.line(i) == 1) bom = k;
    // Only a target with a likely meaning has a related place, so these are few.
    if (check == "no-record" && found_.related_count(i) > 0) meant_for.emplace(found_.Get(i).related.front().line, k);
  }
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    const std::uint32_t i = list_[k].finding;
    if (found_.file(i) != kMoveTablePath) continue;
    const std::string_view check = found_.check(i);
    const std::uint32_t line = found_.line(i);
    const std::uint32_t field = found_.field(i);
    std::optional<std::uint32_t> cause;
    if (check == "stuck-choice") {
      // Both findings sit on the same target field, so line and field must match exactly.
      cause = FindAt("no-record", line, field);
    } else if (check == "choice-error") {
      const std::optional<std::uint32_t> mend = FindAt("missing-mend", line);
      // A missing end explains only errors at its own field or later; an entry before it has
      // another cause, which the next branches look for.
      if (mend && found_.field(list_[*mend].finding) <= field) {
        cause = mend;
      } else if ((cause = FindAt("bad-event-code", line, field + 2))) {
        // the entry's own event code, two fields after its name
      } else if (table_ != nullptr && unread_details) {
        // The search walks entries and records, so it is left out when the list has no
        // missing-detail finding at all.
        cause = UnreadDetailBehind(line, field);
      }
    } else if (check == "soft-lock" && table_ != nullptr) {
      cause = NowhereToGo(line);
    } else if (check == "no-start" || (check == "invalid-cp932" && line == 1 && field == 1)) {
      // The mark's bytes are the first id's start: not CP932, and not "000".
      cause = bom;
    } else if (IsUnreached(check) || check == "never-taken") {
      // When start-up fails no move is reached and no target taken, so that one finding explains
      // them all and comes before any narrower cause.
      if (start) {
        cause = start;
      } else if (const auto it = meant_for.find(line); it != meant_for.end() && IsUnreached(check)) {
        // The move is shut because the target that seems meant for it names a move no record has.
        // This explains unreached moves, not targets never taken.
        cause = it->second;
      }
    }
    // A finding must not become its own cause, or it would count as a consequence and no top would
    // be left to tell it under.
    if (cause && *cause != k) list_[k].cause = *cause;
  }
  // A move an entry does lead to, whose text the way in failed on, is shut by that text.
  std::set<std::uint32_t> failed_on;
  for (const Located& l : list_) {
    // Other causes of choice errors are gathered too, but the lookup below asks only for
    // missing-detail findings, so they are never matched.
    if (l.follows() && found_.check(l.finding) == "choice-error") failed_on.insert(l.cause);
  }
  for (std::uint32_t k = 0; k < list_.size() && table_ != nullptr && !failed_on.empty(); ++k) {
    const std::uint32_t i = list_[k].finding;
    const std::uint32_t line = found_.line(i);
    // Findings that already have a cause keep it.
    if (list_[k].follows() || found_.file(i) != kMoveTablePath || !IsUnreached(found_.check(i)) || line < 1 ||
        line > table_->size()) {
      continue;
    }
    // A finding names one line of the move, while the text that failed may belong to another of
    // its records, so the walk starts at the move's first.
    for (std::uint32_t n = table_->MoveOf(line - 1).first; n != MoveTable::kNone; n = table_->NextRecord(n)) {
      const std::optional<std::uint32_t> own = FindAt("missing-detail", n + 1, 3);
      if (!own || !failed_on.contains(*own)) continue;
      list_[k].cause = *own;
      break;
    }
  }
  // Comes after the causes above, as it builds on them: a move behind one that already has a cause
  // is led to the same top.
  if (table_ != nullptr) FoldKnockOns();
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    if (!list_[k].follows()) continue;
    const std::uint32_t top = TopCause(k);
    // Every link now goes straight to a finding that follows from nothing, which WritePlain needs
    // to tell consequences under one it prints. With 5 following 3 and 3 following 1, both end at
    // 1, whose count is 2.
    list_[k].cause = top;
    ++consequences_[top];
  }
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

namespace {

// The order consequences are told in: the nearest first.
int ConsequenceRank(std::string_view check) {
  static constexpr std::string_view kOrder[] = {"no-start",  "invalid-cp932",    "stuck-choice",     "choice-error",
                                                "soft-lock", "unreachable-move", "ending-unreached", "never-taken"};
  // A check not in the list gets 8, the place past the last, and so is told after the others.
  return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), check) - std::begin(kOrder));
}

// How a group of consequences reads after "so".
std::string Consequence(std::string_view check, std::size_t n) {
  // The wording agrees with the number: 1 gives "1 move can never be shown", 3 gives "3 moves can
  // never be shown".
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  if (check == "invalid-cp932") return "the first move id shows garbled";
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

std::string Grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

void Report::WriteOne(std::ostream& out, const Located& l, const Diagnostic& d) const {
  const Place place = PlaceOf(l);
  out << place.path << ':' << place.line << ':' << place.column << ": " << SeverityName(severity(l)) << ": "
      << Escaped(d.text);
  // The field is told only for a finding inside a record: without a move id, or with field 0 for a
  // whole line, there is none to name.
  if (!place.move_id.empty() && d.field != 0) out << " [field " << d.field << ']';
  out << " [" << d.check << ']';
  if (l.follows()) {
    const Place cause = PlaceOf(list_[l.cause]);
    out << " [follows from " << cause.line << ':' << cause.column << ']';
  }
  out << '\n';
  // Without a reproduction the finding is one line, and the end move is not told either.
  if (d.repro.empty()) return;
  if (d.choices.size() <= Diagnostics::kShownChoices) {
    out << "    to see it: " << d.repro;
  } else {
    out << "    to see it: " << d.choices.size()
        << " choices from start-up, too many to show here (--json and --save-repros give them all)";
  }
  if (!place.end_move.empty()) out << "  (it ends on move " << Escaped(DisplayText(place.end_move)) << ')';
  out << '\n';
}

void Report::WritePlain(std::ostream& out, bool verbose) const {
  // What follows from each cause, counted by kind; --verbose lists it instead.
  std::unordered_map<std::uint32_t, std::map<std::pair<int, std::string_view>, std::size_t>> kinds;
  for (const Located& l : list_) {
    if (verbose || !l.follows()) continue;
    const std::string_view check = found_.check(l.finding);
    // The inner map is ordered by rank, then by name, so the consequences of a cause are told in
    // the same order on each run.
    ++kinds[l.cause][{ConsequenceRank(check), check}];
  }
  // A flood of one kind would bury everything else: the first ones, then a count.
  std::map<std::string_view, std::size_t> shown;
  std::vector<std::pair<std::string_view, std::size_t>> more;  // in the order the checks first pass the bound
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    const Located& l = list_[k];
    if (l.follows() && !verbose) continue;
    const std::string_view check = found_.check(l.finding);
    // Only findings that follow from nothing are counted against the bound. If it were 3, five of
    // a check would give three written in full and two in the count at the end. With `verbose`
    // nothing is counted, so nothing is held back.
    if (!verbose && ++shown[check] > kShownPerCheck) {
      const auto it = std::find_if(more.begin(), more.end(), [&](const auto& m) { return m.first == check; });
      if (it == more.end()) {
        more.emplace_back(check, 1);
      } else {
        ++it->second;
      }
      // A cause held back by the bound takes its "so" line with it.
      continue;
    }
    WriteOne(out, l, found_.Get(l.finding));
    const auto so = kinds.find(k);
    if (so == kinds.end()) continue;
    std::string told;
    // Kinds are joined by commas, as in "2 moves can never be shown, 1 target is never taken".
    for (const auto& [kind, n] : so->second) told += (told.empty() ? "" : ", ") + Consequence(kind.second, n);
    out << "    so " << told << " (--verbose lists them)\n";
  }
  for (const auto& [check, n] : more) {
    out << "... and " << Grouped(n) << " more [" << check << "] (--verbose lists them all)\n";
  }
}

// Writes the list as the inside of a JSON array, without its brackets: the caller writes those.
// One string is used again for each finding and sent out before the next, so memory doesn't grow
// with the list.
template <typename Write>
void Report::WriteEach(std::ostream& out, const Write& write) const {
  std::string buffer;
  for (std::uint32_t k = 0; k < list_.size(); ++k) {
    const Located& l = list_[k];
    // The comma between findings is put here because each gets a new JsonOut, which writes none
    // before its first value.
    buffer.assign(k == 0 ? "" : ",");
    JsonOut o(buffer);
    write(o, k, l, found_.Get(l.finding), PlaceOf(l));
    out << buffer;
  }
}

void Report::WriteJson(std::ostream& out, const std::vector<SummaryFigure>& summary) const {
  // Written a finding at a time, so a flood costs no more than the findings themselves.
  out << "{\"tool\":" << Dump({{"name", options_.tool}, {"version", options_.version}}) << ",\"diagnostics\":[";
  WriteEach(out, [&](JsonOut& o, std::uint32_t k, const Located& l, const Diagnostic& d, const Place& place) {
    o.Open('{');
    // The line is the finding's own, so it is 0 for a whole file, while the column is at least 1.
    o.Key("file").String(place.path).Key("line").Number(d.line).Key("column").Number(place.column);
    o.Key("field").Number(d.field).Key("severity").String(SeverityName(severity(l)));
    o.Key("check").String(d.check).Key("text").String(d.text);
    if (!place.move_id.empty()) o.Key("move").String(DisplayText(place.move_id));
    if (d.incomplete) o.Key("incomplete").True();
    if (l.follows()) {
      const Place cause = PlaceOf(list_[l.cause]);
      o.Key("cause").Open('{').Key("line").Number(cause.line).Key("column").Number(cause.column);
      // The first Close isn't needed for the outer object: it ends only the cause, and the keys
      // that follow belong to the finding again.
      o.Key("check").String(found_.check(list_[l.cause].finding)).Close('}');
    }
    // Keys with nothing to tell are left out, so a reader of this JSON has to take a missing one
    // as none.
    if (const std::uint32_t n = consequences(k); n > 0) o.Key("consequences").Number(n);
    if (!d.repro.empty()) {
      o.Key("repro").String(d.repro).Key("choices").Open('[');
      // Choices are held from 0 and written from 1, as SaveReproductions writes them too.
      for (const int c : d.choices) o.Number(static_cast<std::uint64_t>(c) + 1);
      o.Close(']');
      if (!place.end_move.empty()) o.Key("end_move").String(DisplayText(place.end_move));
    }
    if (!d.related.empty()) {
      o.Key("related").Open('[');
      for (const RelatedPlace& r : d.related) {
        const Place at = At(r.file, r.line, r.field);
        o.Open('{').Key("file").String(at.path).Key("line").Number(r.line).Key("column").Number(at.column);
        o.Key("field").Number(r.field).Key("text").String(r.text).Close('}');
      }
      o.Close(']');
    }
    o.Close('}');
  });
  // ordered_json keeps keys as they are added, so the summary comes out in the order given.
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  out << "],\"summary\":" << Dump(figures) << "}\n";
}

void Report::WriteSarif(std::ostream& out, const std::vector<SummaryFigure>& summary) const {
  Json rules = Json::array();
  std::map<std::string_view, std::size_t> rule_index;
  for (const CheckInfo& check : Checks()) {
    // The size before the push is the position this rule is about to get in the array, which is
    // what ruleIndex refers to.
    rule_index.emplace(check.name, rules.size());
    rules.push_back({{"id", check.name},
                     {"shortDescription", {{"text", check.summary}}},
                     {"defaultConfiguration", {{"level", SeverityName(Shown(check.severity, options_))}}}});
  }
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  // The log around the results, cut where they go, so that they are written one at a time.
  const Json run = {{"tool", {{"driver", {{"name", options_.tool}, {"version", options_.version}, {"rules", rules}}}}},
                    {"columnKind", "unicodeCodePoints"},
                    {"results", Json::array()},
                    {"properties", {{"summary", figures}}}};
  const std::string log = Dump(Json{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                                    {"version", "2.1.0"},
                                    {"runs", Json::array({run})}});
  constexpr std::string_view kResults = "\"results\":[]";
  // The cut falls between the two brackets of the empty array, so the head ends in "[" and the
  // tail starts with "]". This needs the compact dump, with no space after the colon. A quote
  // inside a string is escaped in the dump, so no name or summary text can match first.
  const std::size_t cut = log.find(kResults) + kResults.size() - 1;
  out << std::string_view(log).substr(0, cut);
  // Writes one physicalLocation into an object the caller has opened and must close, which leaves
  // room to add a message beside it. The region starts and ends on the same line.
  const auto location = [](JsonOut& o, std::string_view path, std::uint32_t line, std::uint32_t column,
                           std::uint32_t end_column) {
    o.Key("physicalLocation").Open('{').Key("artifactLocation").Open('{').Key("uri").String(UriOf(path)).Close('}');
    o.Key("region").Open('{').Key("startLine").Number(line).Key("startColumn").Number(column);
    o.Key("endLine").Number(line).Key("endColumn").Number(end_column).Close('}').Close('}');
  };
  WriteEach(out, [&](JsonOut& o, std::uint32_t k, const Located& l, const Diagnostic& d, const Place& place) {
    // SARIF's levels are the severities' own names.
    o.Open('{').Key("ruleId").String(d.check).Key("level").String(SeverityName(severity(l)));
    o.Key("message").Open('{').Key("text").String(d.text).Close('}');
    o.Key("locations").Open('[').Open('{');
    location(o, place.path, place.line, place.column, place.end_column);
    o.Close('}').Close(']');
    // A check that Checks() doesn't list is still written, by its ruleId alone.
    if (const auto it = rule_index.find(d.check); it != rule_index.end()) o.Key("ruleIndex").Number(it->second);
    if (!d.related.empty()) {
      o.Key("relatedLocations").Open('[');
      for (const RelatedPlace& r : d.related) {
        const Place at = At(r.file, r.line, r.field);
        o.Open('{');
        location(o, at.path, at.line, at.column, at.end_column);
        o.Key("message").Open('{').Key("text").String(r.text).Close('}').Close('}');
      }
      o.Close(']');
    }
    // What SARIF has no key of its own for goes into the property bag: the field, the move, the
    // cause and the reproduction.
    o.Key("properties").Open('{').Key("field").Number(d.field);
    if (!place.move_id.empty()) o.Key("moveId").String(DisplayText(place.move_id));
    if (l.follows()) {
      const Place cause = PlaceOf(list_[l.cause]);
      o.Key("causedBy").Open('{').Key("line").Number(cause.line).Key("column").Number(cause.column);
      o.Key("ruleId").String(found_.check(list_[l.cause].finding)).Close('}');
    }
    if (const std::uint32_t n = consequences(k); n > 0) o.Key("consequences").Number(n);
    if (d.incomplete) o.Key("incomplete").True();
    if (!d.repro.empty()) {
      o.Key("choices").Open('[');
      for (const int c : d.choices) o.Number(static_cast<std::uint64_t>(c) + 1);
      o.Close(']').Key("reproduction").String(d.repro);
      if (!place.end_move.empty()) o.Key("endMoveId").String(DisplayText(place.end_move));
    }
    // Closes the properties, then the result; a key added after this would land outside both.
    o.Close('}').Close('}');
  });
  out << std::string_view(log).substr(cut) << '\n';
}

std::size_t Report::SaveReproductions(
    const std::function<void(const std::string& name, const std::string& choices)>& save) const {
  std::size_t saved = 0;
  for (const Located& l : list_) {
    // Findings that follow from another are saved too, as long as they have a reproduction.
    if (!found_.has_repro(l.finding)) continue;
    const Diagnostic d = found_.Get(l.finding);
    char name[64];
    std::snprintf(name, sizeof name, "%03zu-%.*s-%u.txt", saved + 1, static_cast<int>(d.check.size()), d.check.data(),
                  std::max<std::uint32_t>(d.line, 1));
    std::string choices;
    // One choice a line, from 1: held choices 0 and 2 are saved as "1" and "3", each with its line
    // end.
    for (const int c : d.choices) choices.append(std::to_string(c + 1)).push_back('\n');
    save(name, choices);
    ++saved;
  }
  return saved;
}

}  // namespace velmora
