/*
 * Turns diagnostics into rows with paths, columns and severities, ties each consequence to its
 * cause, and writes the rows as plain text, JSON, SARIF or files of choices to replay. Locate
 * makes the rows, FoldConsequences then links them, and the writers only read them. Causes and
 * consequences are indices into the one vector of rows, so once they are set it must not be sorted
 * or filtered. The rows also point back into the Diagnostics they came from, which must outlive
 * them. Without a move table, the steps that need its records are left out.
 */
#include "tools/authoring/report.h"

#include "display/display_text.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/authoring/checks.h"
#include "tools/authoring/field_position.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; with the default
// handler one such byte would throw and end the report halfway.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Only warnings are raised by werror; a note stays a note.
Severity Shown(Severity severity, const ReportOptions& options) {
  return options.werror && severity == Severity::kWarning ? Severity::kError : severity;
}

// SARIF's name for a severity.
std::string_view Level(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

// A path as a relative URI reference: its bytes, with those a URI may not
// hold as they are percent-encoded.
std::string UriOf(std::string_view path) {
  std::string uri;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: std::isalnum is undefined for a negative char, which bytes from
    // 0x80 up may be. A space becomes %20, and the slash stays as it is, so folders still read as
    // folders.
    if (std::isalnum(u) || std::string_view("/._-~").find(c) != std::string_view::npos) {
      uri.push_back(c);
    } else {
      // Room for the percent sign, two digits and the terminator.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      uri += hex;
    }
  }
  return uri;
}

// The region stays on one line, and its end column is the one just after the last character, so
// equal columns mark an empty place.
Json PlaceJson(std::string_view path, std::uint32_t line, std::uint32_t column, std::uint32_t end_column) {
  return Json{
      {"physicalLocation",
       {{"artifactLocation", {{"uri", UriOf(path)}}},
        {"region", {{"startLine", line}, {"startColumn", column}, {"endLine", line}, {"endColumn", end_column}}}}}};
}

Json FigureJson(const SummaryFigure& figure) {
  // A list wins over a flag, and a flag over the count, so an empty list is still written as []
  // and not as 0.
  if (figure.is_list) return Json(figure.names);
  return figure.flag ? Json(*figure.flag) : Json(figure.count);
}

}  // namespace

std::string ShownPath(std::string_view file, const ReportOptions& options) {
  if (!options.cwd_paths) return std::string(file);
  // The path is tidied as text alone, so the file need not exist: folder "game/." and file
  // "data/a.txt" give "game/data/a.txt". An absolute file path replaces the folder.
  return (std::filesystem::path(options.folder) / std::filesystem::path(file)).lexically_normal().string();
}

// Each row keeps a pointer to its finding and a view of its path, which is why a rewritten path is
// handed to `found` to keep.
std::vector<Located> Locate(Diagnostics& found, const MoveTable* table, const ReportOptions& options) {
  std::vector<Located> located;
  located.reserve(found.size());
  // The few files findings are about, each path shown once and kept with them.
  std::map<std::string_view, std::string_view> paths;
  for (const Diagnostic& d : found.all()) {
    // Raised before it is compared, so that under werror a warning passes a minimum of error.
    const Severity severity = Shown(d.severity, options);
    if (severity < options.min_severity) continue;
    auto [path, fresh] = paths.try_emplace(d.file, d.file);
    if (fresh && options.cwd_paths) path->second = found.Keep(ShownPath(d.file, options));
    Located l{&d, severity, path->second, std::max<std::uint32_t>(d.line, 1), 1, 1, {}, {}, -1, {}};
    // Findings count lines from 1 and the table from 0; an end line of 0 fails the test and leaves
    // end_move empty.
    if (table != nullptr && d.end_line >= 1 && d.end_line <= table->size()) {
      l.end_move = FirstField(table->line(d.end_line - 1));
    }
    if (d.file == kMoveTablePath && table != nullptr && d.line >= 1 && d.line <= table->size()) {
      const std::string_view line = table->line(d.line - 1);
      // FieldSpan counts from the start of the table's bytes, CharacterColumn from the start of
      // the line. With a line that starts at byte 200, a span of 210 to 214 becomes 10 to 14.
      const auto start = static_cast<std::size_t>(line.data() - table->bytes().data());
      const ByteSpan bytes = FieldSpan(*table, d.line, d.field);
      l.column = CharacterColumn(line, bytes.begin - start);
      l.end_column = CharacterColumn(line, bytes.end - start);
      l.move_id = FirstField(line);
    }
    located.push_back(std::move(l));
  }
  return located;
}

namespace {

// The findings that only show what cannot be reached, which a fault that
// keeps a part of the story shut explains.
bool IsUnreached(std::string_view check) { return check == "unreachable-move" || check == "ending-unreached"; }

// The top of `i`'s chain of causes.
std::size_t TopCause(const std::vector<Located>& found, std::size_t i) {
  // The step count bounds the walk, so a ring of causes could not hang it. With 7 caused by 3 and
  // 3 by 1, the walk from 7 ends at 1.
  for (std::size_t steps = 0; found[i].cause >= 0 && steps < found.size(); ++steps) {
    i = static_cast<std::size_t>(found[i].cause);
  }
  return i;
}

// Moves no reader reaches that only moves no reader reaches lead to follow
// from the same cause: the first way in, followed back to a move that has one.
void FoldKnockOns(std::vector<Located>& found, const MoveTable& table) {
  std::unordered_map<std::uint32_t, std::size_t> unreached;  // a move's last line (from 1) to its finding
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Diagnostic& d = *found[i].finding;
    // The first finding on a line stands for the move; emplace ignores later ones.
    if (d.file == kMoveTablePath && IsUnreached(d.check)) unreached.emplace(d.line, i);
  }
  if (unreached.empty()) return;
  // For each move no reader reaches, the first move that leads to it, and whether all of them are unreached too.
  std::unordered_map<std::size_t, std::pair<std::size_t, bool>>
      ways;  // finding to (finding of first way in, all unreached)
  table.ForEachMove([&](MoveTable::Move from) {
    // from.last counts from 0, the keys from 1.
    const auto source = unreached.find(from.last + 1);
    ForEachEntry(MoveRecord(table.line(from.last)), [&](int, const MenuEntry& e) {
      for (const std::string_view to : {e.usual, e.alternate}) {
        const MoveTable::Move target = table.FindMove(to);
        // A target that names no move gives no way in.
        if (target.first == MoveTable::kNone) continue;
        const auto it = unreached.find(target.last + 1);
        // Reached targets need no cause, and a move that leads to itself does not count as a way
        // in.
        if (it == unreached.end() || (source != unreached.end() && source->second == it->second)) continue;
        // Only the first way in is kept as the cause. A reached source has no finding, so the
        // target's own index fills the place and the false beside it rules the pair out.
        auto [way, fresh] = ways.try_emplace(it->second, source == unreached.end() ? it->second : source->second,
                                             source != unreached.end());
        // Once one reached move leads here the flag stays false: the target's trouble then is not
        // explained by unreached moves alone.
        if (!fresh) way->second.second = way->second.second && source != unreached.end();
      }
    });
  });
  for (const auto& [i, way] : ways) {
    // A cause found by an earlier step is more direct and is kept.
    if (found[i].cause >= 0 || !way.second || way.first == i) continue;
    const std::size_t top = TopCause(found, way.first);
    // Keeps rings open. If A and B lead only to each other and A is handled first, A gets cause B;
    // for B the walk from A ends at B itself, so B stays a finding of its own and is still shown.
    if (top != i) found[i].cause = static_cast<std::ptrdiff_t>(top);
  }
}

// The missing-detail finding of a record the move an entry leads to loads,
// when there is one: taking the entry fails on that text.
std::optional<std::size_t> UnreadDetailBehind(const MoveTable& table, const Diagnostic& d,
                                              const std::map<std::uint32_t, std::size_t>& detail_at) {
  // Entry names start at field 5, so a lower field belongs to no entry.
  if (detail_at.empty() || d.line < 1 || d.line > table.size() || d.field < 5) return std::nullopt;
  std::optional<std::size_t> cause;
  ForEachEntry(MoveRecord(table.line(d.line - 1)), [&](int i, const MenuEntry& e) {
    // Entries take four fields each, so entry 0 is named in field 5, entry 1 in field 9, entry 2
    // in field 13. The callback cannot stop the iteration, so once a cause is found it returns at
    // once.
    if (cause || static_cast<std::uint32_t>(4 * i + 5) != d.field) return;  // i counts from 0
    for (const std::string_view to : {e.usual, e.alternate}) {
      // Every record of the target move is looked at, from its first on, the usual target before
      // the alternate; the first missing text found wins. An unknown target starts at kNone and is
      // skipped.
      for (std::uint32_t n = table.FindMove(to).first; n != MoveTable::kNone && !cause; n = table.NextRecord(n)) {
        if (const auto it = detail_at.find(n + 1); it != detail_at.end()) cause = it->second;
      }
    }
  });
  return cause;
}

}  // namespace

// Works in passes whose order matters: index the possible causes, link direct consequences, link
// moves shut by a text, spread that to the moves behind them, then flatten the chains. Run it once
// on rows fresh from Locate, since the last pass appends to consequences and a second run would
// list them twice.
void FoldConsequences(std::vector<Located>& found, const MoveTable* table) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> no_record_at;  // (line, field) to its no-record
  std::map<std::uint32_t, std::size_t> mend_at;                                 // line to its missing-mend finding
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> bad_code_at;   // (line, field) to its bad-event-code
  std::map<std::uint32_t, std::size_t> detail_at;                               // line to its missing-detail finding
  std::optional<std::size_t> start, bom;
  std::map<std::uint32_t, std::size_t> meant_for;  // a move's last line to the target meant for it
  // Where several findings share a key, emplace keeps the first.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Diagnostic& d = *found[i].finding;
    if (d.file != kMoveTablePath) continue;
    if (d.check == "no-record") no_record_at.emplace(std::pair{d.line, d.field}, i);
    if (d.check == "missing-mend") mend_at.emplace(d.line, i);
    if (d.check == "bad-event-code") bad_code_at.emplace(std::pair{d.line, d.field}, i);
    if (d.check == "missing-detail") detail_at.emplace(d.line, i);
    // The first start-up finding is kept, since value_or only takes `i` while start is empty.
    if (d.check == "no-start" || d.check == "start-error") start = start.value_or(i);
    if (d.check == "byte-order-mark" && d.line == 1) bom = i;
    // A no-record finding may name, as its first related place, the move its target was probably
    // meant for; that move is then unreached because of the bad target.
    if (d.check == "no-record" && !d.related.empty()) meant_for.emplace(d.related.front().line, i);
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Diagnostic& d = *found[i].finding;
    if (d.file != kMoveTablePath) continue;
    std::optional<std::size_t> cause;
    if (d.check == "stuck-choice") {
      // Both findings must be on the same field of the same line, as a line may hold several
      // choices.
      if (const auto it = no_record_at.find({d.line, d.field}); it != no_record_at.end()) cause = it->second;
    } else if (d.check == "choice-error") {
      // A missing mend explains errors only from its own field onwards: one at field 9 accounts
      // for a choice at 9 or 13, but not for one at 5, which goes on to the next tests.
      if (const auto it = mend_at.find(d.line); it != mend_at.end() && found[it->second].finding->field <= d.field) {
        cause = it->second;
      } else if (const auto code = bad_code_at.find({d.line, d.field + 2}); code != bad_code_at.end()) {
        // For the entry named in field 9 that is field 11.
        cause = code->second;  // the entry's own event code, two fields after its name
      } else if (table != nullptr) {
        // Tried last, as it has to read the table and follow the entry's targets.
        cause = UnreadDetailBehind(*table, d, detail_at);
      }
    } else if (d.check == "no-start" || (d.check == "invalid-cp932" && d.line == 1 && d.field == 1)) {
      // The mark's bytes are the first id's start: not CP932, and not "000".
      cause = bom;
    } else if (IsUnreached(d.check) || d.check == "never-taken") {
      // A failed start comes before a mistyped target, since nothing can be reached without it. A
      // never-taken finding has no other cause here.
      if (start) {
        cause = start;
      } else if (const auto it = meant_for.find(d.line); it != meant_for.end() && IsUnreached(d.check)) {
        cause = it->second;
      }
    }
    // A finding that was its own cause would count as a consequence, and the plain report would
    // hide it with nothing left to explain it.
    if (cause && *cause != i) found[i].cause = static_cast<std::ptrdiff_t>(*cause);
  }
  // A move an entry does lead to, whose text the way in failed on, is shut by that text.
  std::set<std::size_t> failed_on;
  for (const Located& l : found) {
    // This also gathers mends and event codes, which do no harm: the next loop looks up only
    // missing-detail findings in it.
    if (l.cause >= 0 && l.finding->check == "choice-error") failed_on.insert(static_cast<std::size_t>(l.cause));
  }
  for (std::size_t i = 0; i < found.size() && table != nullptr && !failed_on.empty(); ++i) {
    const Diagnostic& d = *found[i].finding;
    // Moves that already have a cause keep it.
    if (found[i].cause >= 0 || !IsUnreached(d.check) || d.line < 1 || d.line > table->size()) continue;
    // The finding is on one line of the move, but the text may be missing in any of its records,
    // so the walk starts at the first.
    for (std::uint32_t n = table->MoveOf(d.line - 1).first; n != MoveTable::kNone; n = table->NextRecord(n)) {
      const auto own = detail_at.find(n + 1);
      // A missing text counts only if some choice failed on it; otherwise it does not show why the
      // move is shut.
      if (own == detail_at.end() || !failed_on.contains(own->second)) continue;
      found[i].cause = static_cast<std::ptrdiff_t>(own->second);
      break;
    }
  }
  // Must follow the passes above, so that moves behind a shut one are led to the cause already
  // found for it.
  if (table != nullptr) FoldKnockOns(found, *table);
  // Flattens the chains: 5 caused by 3 and 3 by 1 becomes both caused by 1, and finding 1 lists 3
  // and 5. Only a finding without a cause gets consequences, so the plain report can sum up a
  // whole chain under one line.
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i].cause < 0) continue;
    const std::size_t top = TopCause(found, i);
    found[i].cause = static_cast<std::ptrdiff_t>(top);
    found[top].consequences.push_back(i);
  }
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 characters whole. Control
    // bytes are spelled out so that a text cannot break its line or steer the terminal; 0x1B
    // becomes \x1B.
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
  static constexpr std::string_view kOrder[] = {"no-start",         "invalid-cp932",    "stuck-choice", "choice-error",
                                                "unreachable-move", "ending-unreached", "never-taken"};
  // A check not in the list ranks after those that are, since std::find then gives the end.
  return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), check) - std::begin(kOrder));
}

// How a group of consequences reads after "so".
std::string Consequence(std::string_view check, std::size_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  // This and no-start carry no number, because each tells of the one start of the table.
  if (check == "invalid-cp932") return "the first move id shows garbled";
  if (check == "unreachable-move") return count + (one ? " move can" : " moves can") + " never be shown";
  if (check == "ending-unreached") return count + (one ? " ending is" : " endings are") + " never reached";
  if (check == "stuck-choice") return count + (one ? " choice changes" : " choices change") + " nothing";
  if (check == "choice-error") return count + (one ? " choice raises" : " choices raise") + " an error";
  if (check == "never-taken") return count + (one ? " target is" : " targets are") + " never taken";
  if (check == "no-start") return "start-up shows nothing";
  // A check without wording of its own is still counted, by name.
  return count + " [" + std::string(check) + "]";
}

void WriteOne(std::ostream& out, const Located& l, const std::vector<Located>& findings) {
  const Diagnostic& d = *l.finding;
  out << l.path << ':' << l.line << ':' << l.column << ": " << SeverityName(l.severity) << ": " << Escaped(d.text);
  // Field 0 means the whole line, and rows off the move table have no move id, so neither gets a
  // field.
  if (!l.move_id.empty() && d.field != 0) out << " [field " << d.field << ']';
  out << " [" << d.check << ']';
  if (l.cause >= 0) {
    const Located& cause = findings[static_cast<std::size_t>(l.cause)];
    out << " [follows from " << cause.line << ':' << cause.column << ']';
  }
  out << '\n';
}

}  // namespace

std::string Grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 and the
    // 5. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

void WritePlain(std::ostream& out, const std::vector<Located>& findings, bool verbose) {
  // A flood of one kind would bury everything else: the first ones, then a count.
  std::map<std::string_view, std::size_t> shown;
  std::vector<std::pair<std::string_view, std::size_t>> more;  // in the order the checks first pass the bound
  for (const Located& l : findings) {
    // Skipped before counting, so hidden consequences do not use up their check's share of lines.
    if (l.cause >= 0 && !verbose) continue;
    const Diagnostic& d = *l.finding;
    // The count goes up before the comparison, so exactly kShownPerCheck findings are printed in
    // full. One over the bound loses its reproduction and its consequences as well.
    if (!verbose && ++shown[d.check] > kShownPerCheck) {
      const auto it = std::find_if(more.begin(), more.end(), [&](const auto& m) { return m.first == d.check; });
      if (it == more.end()) {
        more.emplace_back(d.check, 1);
      } else {
        ++it->second;
      }
      continue;
    }
    WriteOne(out, l, findings);
    if (!d.repro.empty()) {
      if (d.choices.size() <= Diagnostics::kShownChoices) {
        out << "    to see it: " << d.repro;
      } else {
        out << "    to see it: " << d.choices.size()
            << " choices from start-up, too many to show here (--json and --save-repros give them all)";
      }
      // The id is still in the table's encoding, so it is decoded first and escaped after.
      if (!l.end_move.empty()) out << "  (it ends on move " << Escaped(DisplayText(l.end_move)) << ')';
      out << '\n';
    }
    if (l.consequences.empty() || verbose) continue;
    // What follows from this finding, counted by kind; --verbose lists it.
    std::map<std::pair<int, std::string_view>, std::size_t> kinds;
    // The rank comes first in the key, so the map hands the kinds over in telling order; checks of
    // equal rank go by name.
    for (const std::size_t c : l.consequences) {
      const std::string_view check = findings[c].finding->check;
      ++kinds[{ConsequenceRank(check), check}];
    }
    std::string so;
    for (const auto& [kind, n] : kinds) so += (so.empty() ? "" : ", ") + Consequence(kind.second, n);
    out << "    so " << so << " (--verbose lists them)\n";
  }
  for (const auto& [check, n] : more) {
    out << "... and " << Grouped(n) << " more [" << check << "] (--verbose lists them all)\n";
  }
}

// The outer brackets and commas are written by hand and each finding is dumped by itself. Nothing
// is capped or folded here: consequences appear as findings, with their cause.
void WriteJson(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
               const ReportOptions& options) {
  // Written a finding at a time, so a flood costs no more than the findings themselves.
  out << "{\"tool\":" << Dump({{"name", options.tool}, {"version", options.version}}) << ",\"diagnostics\":[";
  bool first = true;
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    // The line is the finding's own, so one about a whole file keeps 0 here, unlike in the plain
    // and SARIF reports. Keys below are added only when they have something to say.
    Json j = {{"file", l.path},
              {"line", d.line},
              {"column", l.column},
              {"field", d.field},
              {"severity", SeverityName(l.severity)},
              {"check", d.check},
              {"text", d.text}};
    if (!l.move_id.empty()) j["move"] = DisplayText(l.move_id);
    if (d.incomplete) j["incomplete"] = true;
    if (l.cause >= 0) {
      const Located& cause = findings[static_cast<std::size_t>(l.cause)];
      j["cause"] = {{"line", cause.line}, {"column", cause.column}, {"check", cause.finding->check}};
    }
    if (!l.consequences.empty()) j["consequences"] = l.consequences.size();
    if (!d.repro.empty()) {
      j["repro"] = d.repro;
      Json positions = Json::array();
      // Choices are held from 0 and written from 1, in the SARIF log and the saved files too.
      for (const int c : d.choices) positions.push_back(c + 1);
      j["choices"] = std::move(positions);
      if (!l.end_move.empty()) j["end_move"] = DisplayText(l.end_move);
    }
    if (!d.related.empty()) {
      Json related = Json::array();
      for (const RelatedPlace& r : d.related) {
        related.push_back(
            {{"file", ShownPath(r.file, options)}, {"line", r.line}, {"field", r.field}, {"text", r.text}});
      }
      j["related"] = std::move(related);
    }
    out << (first ? "" : ",") << Dump(j);
    first = false;
  }
  Json figures = Json::object();
  // The ordered JSON type keeps the figures in the order of the summary.
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  out << "],\"summary\":" << Dump(figures) << "}\n";
}

void WriteSarif(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
                const ReportOptions& options) {
  Json rules = Json::array();
  std::map<std::string_view, std::size_t> rule_index;
  for (const CheckInfo& check : Checks()) {
    // The index is taken before the push, so it is the place the rule is about to get.
    rule_index.emplace(check.name, rules.size());
    rules.push_back({{"id", check.name},
                     {"shortDescription", {{"text", check.summary}}},
                     {"defaultConfiguration", {{"level", Level(Shown(check.severity, options))}}}});
  }
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  // The log around the results, cut where they go, so that they are written one at a time.
  const Json run = {{"tool", {{"driver", {{"name", options.tool}, {"version", options.version}, {"rules", rules}}}}},
                    {"columnKind", "unicodeCodePoints"},
                    {"results", Json::array()},
                    {"properties", {{"summary", figures}}}};
  const std::string log = Dump(Json{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                                    {"version", "2.1.0"},
                                    {"runs", Json::array({run})}});
  // The search relies on the compact dump, which has no spaces. Quotes inside texts are escaped,
  // so a text cannot match, and the summary comes after the results because keys keep their order.
  constexpr std::string_view kResults = "\"results\":[]";
  // Points at the closing bracket: the first part ends with the opening one, and the rest is
  // written after the last result.
  const std::size_t cut = log.find(kResults) + kResults.size() - 1;
  out << std::string_view(log).substr(0, cut);
  bool first = true;
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    Json result = {{"ruleId", d.check},
                   {"level", Level(l.severity)},
                   {"message", {{"text", d.text}}},
                   {"locations", Json::array({PlaceJson(l.path, l.line, l.column, l.end_column)})}};
    // A check missing from the rules is still reported, just without an index.
    if (const auto it = rule_index.find(d.check); it != rule_index.end()) result["ruleIndex"] = it->second;
    if (!d.related.empty()) {
      Json related = Json::array();
      for (const RelatedPlace& r : d.related) {
        Json place = PlaceJson(ShownPath(r.file, options), std::max<std::uint32_t>(r.line, 1), 1, 1);
        place["message"] = {{"text", r.text}};
        related.push_back(std::move(place));
      }
      result["relatedLocations"] = std::move(related);
    }
    Json properties = {{"field", d.field}};
    if (!l.move_id.empty()) properties["moveId"] = DisplayText(l.move_id);
    if (l.cause >= 0) {
      const Located& cause = findings[static_cast<std::size_t>(l.cause)];
      properties["causedBy"] = {{"line", cause.line}, {"column", cause.column}, {"ruleId", cause.finding->check}};
    }
    if (!l.consequences.empty()) properties["consequences"] = l.consequences.size();
    if (d.incomplete) properties["incomplete"] = true;
    if (!d.repro.empty()) {
      Json positions = Json::array();
      for (const int c : d.choices) positions.push_back(c + 1);
      properties["choices"] = std::move(positions);
      properties["reproduction"] = d.repro;
      if (!l.end_move.empty()) properties["endMoveId"] = DisplayText(l.end_move);
    }
    result["properties"] = std::move(properties);
    out << (first ? "" : ",") << Dump(result);
    first = false;
  }
  out << std::string_view(log).substr(cut) << '\n';
}

std::size_t SaveReproductions(const std::vector<Located>& findings, const std::string& folder) {
  // Makes parent folders as needed and accepts a folder that is already there.
  std::filesystem::create_directories(folder);
  std::size_t saved = 0;
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    if (d.repro.empty()) continue;
    char name[64];
    // The running number counts only findings with a reproduction and keeps names apart when check
    // and line agree, as in 001-stuck-choice-17.txt. The precision is needed because a string_view
    // has no terminator to stop at.
    std::snprintf(name, sizeof name, "%03zu-%.*s-%u.txt", saved + 1, static_cast<int>(d.check.size()), d.check.data(),
                  l.line);
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // Binary mode keeps line ends a single byte on Windows too.
    std::ofstream file(path, std::ios::binary);
    for (const int c : d.choices) file << c + 1 << '\n';
    // Closing flushes the last bytes, so a full disk shows in the stream's state before it is
    // tested. Files saved before a failure stay.
    file.close();
    if (!file) throw std::runtime_error("cannot write '" + path.string() + "'");
    ++saved;
  }
  return saved;
}

}  // namespace velmora
