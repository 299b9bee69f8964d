#include "tools/check/report.h"

#include "display/display_text.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "engine/system_name.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/listing.h"
#include "tools/cli/shell_line.h"
#include "tools/cli/uri_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

// No indentation and no spaces, which WriteSarif relies on when it searches the text. Invalid
// UTF-8 is replaced and does not throw, so one bad byte cannot stop a report.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Raises a warning to an error under --werror and leaves the rest alone. Both the findings and
// SARIF's rule levels go through it.
Severity Shown(Severity severity, const ReportOptions& options) {
  return options.werror && severity == Severity::kWarning ? Severity::kError : severity;
}

// `s` as a JSON string, as Dump writes it: plain ASCII as it is, anything
// else through the library, which escapes and mends it.
void AppendJsonString(std::string& to, std::string_view s) {
  // A quote, a backslash or a control character needs an escape, and bytes from 0x80 up need their
  // UTF-8 checked, so any of them sends the whole string to the library.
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
  explicit JsonOut(std::string& to) : to_(to) {}
  JsonOut& Open(char bracket) {
    Comma();
    to_.push_back(bracket);
    first_ = true;
    return *this;
  }
  // No comma goes before a closing bracket, so an empty list is []. The closed value then counts
  // as written, and whatever follows it gets a comma.
  JsonOut& Close(char bracket) {
    to_.push_back(bracket);
    first_ = false;
    return *this;
  }
  // The name is written without escaping, so it must be plain text with no quote or backslash.
  // Setting first_ keeps a comma from coming between the key and its value.
  JsonOut& Key(std::string_view name) {
    Comma();
    to_.append("\"").append(name).append("\":");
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
  // Not owned: the string must outlive the writer. Nothing here checks nesting either, so callers
  // have to match each Open with its Close.
  std::string& to_;
  // True where the next item takes no comma: at the start, after an opening bracket and after a
  // key. Open('{'), Key("line"), Number(3), Key("field") gives {"line":3,"field": with a comma
  // before the second key alone.
  bool first_ = true;
};

// When a finding holds: the events ended and not ended, and in how many of
// its move's states; keys as JSON's (`sarif`: as SARIF's properties name them).
void WriteCondition(JsonOut& o, const Condition& c, bool sarif) {
  o.Key("condition").Open('{');
  // Two passes over the same events, the first keeping those that ended and the second the others;
  // both lists are written even when empty.
  for (const bool ended : {true, false}) {
    o.Key(ended ? "ended" : sarif ? "notEnded" : "not_ended").Open('[');
    for (const EventState& e : c.events) {
      if (e.ended == ended) o.String(DisplayText(e.key));
    }
    o.Close(']');
  }
  o.Key(sarif ? "statesHeld" : "states_held").Number(c.held);
  o.Key(sarif ? "statesShown" : "states_shown").Number(c.shown).Close('}');
}

// Positions from 1, as velmora-play reads them.
void WriteChoices(JsonOut& o, const std::vector<int>& choices) {
  o.Open('[');
  for (const int c : choices) o.Number(static_cast<std::uint64_t>(c) + 1);
  o.Close(']');
}

// The state a reproduction starts in, and the choices it takes from there.
void WriteStart(JsonOut& o, const Finding& d) {
  o.Open('{').Key("move").String(DisplayText(d.from->move)).Key("events").Open('[');
  for (const std::string& key : d.from->ended) o.String(DisplayText(key));
  o.Close(']').Key("choices");
  WriteChoices(o, d.from_choices);
  o.Close('}');
}

Json FigureJson(const SummaryFigure& figure) {
  // A list is written as its names, so its count does not appear. A flag comes next, as true or
  // false, and a plain number is what remains.
  if (figure.is_list) return Json(figure.names);
  return figure.flag ? Json(*figure.flag) : Json(figure.count);
}

}  // namespace

std::string ShownPath(std::string_view file, const ReportOptions& options) {
  if (!options.cwd_paths) return std::string(file);
  // Through the one conversion: the bytes are CP932, which a narrow path
  // would read in this Windows's own code page.
  SystemName folder, name;
  std::string shown;
  if (!ToSystemName(options.folder, folder) || !ToSystemName(file, name) ||
      !FromSystemName((std::filesystem::path(folder) / std::filesystem::path(name)).lexically_normal().native(), shown)) {
    return std::string(file);
  }
  return shown;
}

Report::Report(const Analysis& analysis, ReportOptions options)
    : analysis_(analysis), found_(analysis.findings()), options_(std::move(options)) {}

// Compares the severity after --werror, so --werror with --min-severity error keeps the warnings
// too.
bool Report::shown(std::uint32_t i) const { return severity(i) >= options_.min_severity; }

Severity Report::severity(std::uint32_t i) const { return Shown(found_.severity(i), options_); }

// A cause that the options leave out counts as no cause. Its consequences then stand as findings
// of their own, where otherwise they would be folded under something the reader cannot see.
std::uint32_t Report::shown_cause(std::uint32_t i) const {
  const std::uint32_t c = analysis_.cause(i);
  return c != Causes::kNone && shown(c) ? c : Causes::kNone;
}

std::uint32_t Report::shown_consequences(std::uint32_t i) const {
  if (!shown(i)) return 0;
  const auto following = analysis_.consequences(i);
  return static_cast<std::uint32_t>(
      std::count_if(following.begin(), following.end(), [this](std::uint32_t k) { return shown(k); }));
}

FindingCounts Report::counts() const {
  // The analysis does the counting, with this report's filter and raised severities passed in, so
  // the totals match what is written.
  return analysis_.Count([this](std::uint32_t i) { return shown(i); }, [this](std::uint32_t i) { return severity(i); });
}

Report::Place Report::At(std::string_view file, std::uint32_t line, std::uint32_t field) const {
  // Each file's path is worked out once and kept, since many findings share a file. The cache
  // fills even though the method is const.
  auto [path, fresh] = paths_.try_emplace(file);
  if (fresh) path->second = ShownPath(file, options_);
  const MoveTable& table = analysis_.table();
  Place place{path->second, PlaceInTable(table, file, line, field), {}, {}, {}};
  // With no editor lines to compare, the editor's place is the reader's.
  place.editor = analysis_.editor().empty() ? place.at : PlaceInEditor(table, analysis_.editor(), file, line, field);
  if (file == kMoveTablePath && line >= 1 && line <= table.size()) place.move_id = FirstField(table.line(line - 1));
  return place;
}

Report::Place Report::PlaceOf(std::uint32_t i) const {
  Place place = At(found_.file(i), found_.line(i), found_.field(i));
  // A detail text's lines as an editor counts them, when an LF without CR comes before.
  if (const std::uint32_t line = found_.editor_line(i); line != 0) place.editor = {line, 1, 1};
  const MoveTable& table = analysis_.table();
  const std::uint32_t end_line = found_.end_line(i);
  // An end line of 0, or one past the table, leaves end_move empty, and the writers then say
  // nothing about where the reproduction ends.
  if (end_line >= 1 && end_line <= table.size()) place.end_move = FirstField(table.line(end_line - 1));
  return place;
}

void Report::WriteOne(std::ostream& out, std::uint32_t i, const Finding& d, bool verbose) const {
  const Place place = PlaceOf(i);
  out << ListingLine(place.path, place.at, severity(i), d.text, place.move_id.empty() ? 0 : d.field, NameOf(d.check))
      << EditorNote(place.at, place.editor);
  if (const std::uint32_t c = shown_cause(i); c != Causes::kNone) {
    const Place from = PlaceOf(c);
    out << " [follows from " << from.at.line << ':' << from.at.column << EditorNote(from.at, from.editor) << ']';
  }
  out << '\n';
  if (!d.repro.empty()) {
    WriteRepro(out, d, place, verbose);
    return;
  }
  // A cause found without playing is seen where the nearest of what follows from it is.
  if (verbose) return;
  std::optional<std::uint32_t> nearest;
  for (const std::uint32_t k : analysis_.consequences(i)) {
    if (!shown(k) || !found_.has_repro(k)) continue;
    if (!nearest || ConsequenceRank(found_.check(k)) < ConsequenceRank(found_.check(*nearest))) nearest = k;
  }
  if (nearest) WriteRepro(out, found_.Get(*nearest), PlaceOf(*nearest), verbose);
}

void Report::WriteRepro(std::ostream& out, const Finding& d, const Place& place, bool verbose) const {
  const std::size_t taken = d.from ? d.from_choices.size() : d.choices.size();
  if (taken <= Findings::kShownChoices) {
    out << "    to see it: " << d.repro;
  } else {
    out << "    to see it: " << taken << " choices from " << (d.from ? "the state it starts in" : "start-up")
        << ", too many to show here (--json and --save-repros give them all)";
  }
  // A comment, so that the line pastes into a shell whole.
  if (!place.end_move.empty()) out << ShellComment("it ends on move " + Escaped(DisplayText(place.end_move)));
  out << '\n';
  // The whole way from start-up: how a reader comes to the state the line starts in.
  if (verbose && d.from) out << "    from start-up: " << d.repro_from_start_up << '\n';
}

void Report::WritePlain(std::ostream& out, bool verbose) const {
  // A flood of one kind would bury everything else: the first ones, then a count.
  std::map<Check, std::size_t> listed;
  std::vector<std::pair<Check, std::size_t>> more;  // in the order the checks first pass the bound
  for (std::uint32_t i = 0; i < found_.size(); ++i) {
    if (!shown(i) || (shown_cause(i) != Causes::kNone && !verbose)) continue;
    const Check check = found_.check(i);
    if (!verbose && ++listed[check] > kShownPerCheck) {
      const auto it = std::find_if(more.begin(), more.end(), [&](const auto& m) { return m.first == check; });
      if (it == more.end()) {
        more.emplace_back(check, 1);
      } else {
        ++it->second;
      }
      continue;
    }
    WriteOne(out, i, found_.Get(i), verbose);
    if (verbose) continue;
    // What follows from the cause, counted by kind; --verbose lists it instead.
    std::map<Check, std::size_t> kinds;
    for (const std::uint32_t k : analysis_.consequences(i)) {
      if (shown(k)) ++kinds[found_.check(k)];
    }
    if (!kinds.empty()) out << "    so " << ConsequencesText(kinds) << " (--verbose lists them)\n";
  }
  for (const auto& [check, n] : more) {
    out << "... and " << Grouped(n) << " more [" << NameOf(check) << "] (--verbose lists them all)\n";
  }
}

// Calls `write` for each shown finding with a fresh JsonOut. That writer knows nothing of the
// finding before it, so the comma between two findings is put in here. The buffer is reused, which
// saves growing it again for each finding.
template <typename Write>
void Report::WriteEach(std::ostream& out, const Write& write) const {
  std::string buffer;
  bool first = true;
  for (std::uint32_t i = 0; i < found_.size(); ++i) {
    if (!shown(i)) continue;
    buffer.assign(first ? "" : ",");
    first = false;
    JsonOut o(buffer);
    write(o, i, found_.Get(i), PlaceOf(i));
    out << buffer;
  }
}

void Report::WriteJson(std::ostream& out, const std::vector<SummaryFigure>& summary) const {
  // Written a finding at a time, so a flood costs no more than the findings themselves.
  out << "{\"tool\":" << Dump({{"name", options_.tool}, {"version", options_.version}}) << ",\"diagnostics\":[";
  WriteEach(out, [&](JsonOut& o, std::uint32_t i, const Finding& d, const Place& place) {
    o.Open('{');
    // A finding about a whole file is at 1:1, as the listing and SARIF have it.
    o.Key("file").String(place.path).Key("line").Number(place.at.line).Key("column").Number(place.at.column);
    if (place.moved()) o.Key("editor_line").Number(place.editor.line).Key("editor_column").Number(place.editor.column);
    o.Key("field").Number(d.field).Key("severity").String(SeverityName(severity(i)));
    o.Key("check").String(NameOf(d.check)).Key("text").String(d.text);
    if (!place.move_id.empty()) o.Key("move").String(DisplayText(place.move_id));
    if (d.incomplete) o.Key("incomplete").True();
    if (d.condition) WriteCondition(o, *d.condition, false);
    if (const std::uint32_t c = shown_cause(i); c != Causes::kNone) {
      const Place from = PlaceOf(c);
      o.Key("cause").Open('{').Key("line").Number(from.at.line).Key("column").Number(from.at.column);
      o.Key("check").String(NameOf(found_.check(c))).Close('}');
    }
    if (const std::uint32_t n = shown_consequences(i); n > 0) o.Key("consequences").Number(n);
    if (!d.repro.empty()) {
      o.Key("repro").String(d.repro).Key("choices");
      WriteChoices(o, d.choices);
      if (d.from) WriteStart(o.Key("from"), d);
      if (!place.end_move.empty()) o.Key("end_move").String(DisplayText(place.end_move));
    }
    if (!d.related.empty()) {
      o.Key("related").Open('[');
      for (const RelatedPlace& r : d.related) {
        const Place at = At(r.file, r.line, r.field);
        o.Open('{').Key("file").String(at.path).Key("line").Number(at.at.line).Key("column").Number(at.at.column);
        if (at.moved()) o.Key("editor_line").Number(at.editor.line).Key("editor_column").Number(at.editor.column);
        o.Key("field").Number(r.field).Key("text").String(r.text).Close('}');
      }
      o.Close(']');
    }
    o.Close('}');
  });
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  out << "],\"summary\":" << Dump(figures) << "}\n";
}

void Report::WriteSarif(std::ostream& out, const std::vector<SummaryFigure>& summary) const {
  Json rules = Json::array();
  for (const CheckInfo& check : Checks()) {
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
  const std::size_t cut = log.find(kResults) + kResults.size() - 1;
  out << std::string_view(log).substr(0, cut);
  // SARIF counts lines as an editor does, ending them at an LF without CR too.
  const auto location = [](JsonOut& o, std::string_view path, const ListedPlace& at) {
    o.Key("physicalLocation")
        .Open('{')
        .Key("artifactLocation")
        .Open('{')
        .Key("uri")
        .String(PercentEncoded(path))
        .Close('}');
    o.Key("region").Open('{').Key("startLine").Number(at.line).Key("startColumn").Number(at.column);
    o.Key("endLine").Number(at.end_line != 0 ? at.end_line : at.line).Key("endColumn").Number(at.end_column);
    o.Close('}').Close('}');
  };
  WriteEach(out, [&](JsonOut& o, std::uint32_t i, const Finding& d, const Place& place) {
    // SARIF's levels are the severities' own names.
    o.Open('{').Key("ruleId").String(NameOf(d.check)).Key("level").String(SeverityName(severity(i)));
    o.Key("message").Open('{').Key("text").String(d.text).Close('}');
    o.Key("locations").Open('[').Open('{');
    location(o, place.path, place.editor);
    o.Close('}').Close(']');
    // The rules are the checks in their table's order.
    o.Key("ruleIndex").Number(static_cast<std::uint64_t>(d.check));
    if (!d.related.empty()) {
      o.Key("relatedLocations").Open('[');
      for (const RelatedPlace& r : d.related) {
        const Place at = At(r.file, r.line, r.field);
        o.Open('{');
        location(o, at.path, at.editor);
        o.Key("message").Open('{').Key("text").String(r.text).Close('}').Close('}');
      }
      o.Close(']');
    }
    o.Key("properties").Open('{').Key("field").Number(d.field);
    // The reader's place, where the reader reads on past an LF without CR.
    if (place.moved()) o.Key("readerLine").Number(place.at.line).Key("readerColumn").Number(place.at.column);
    if (!place.move_id.empty()) o.Key("moveId").String(DisplayText(place.move_id));
    if (const std::uint32_t c = shown_cause(i); c != Causes::kNone) {
      const Place from = PlaceOf(c);
      o.Key("causedBy").Open('{').Key("line").Number(from.at.line).Key("column").Number(from.at.column);
      o.Key("ruleId").String(NameOf(found_.check(c))).Close('}');
    }
    if (const std::uint32_t n = shown_consequences(i); n > 0) o.Key("consequences").Number(n);
    if (d.incomplete) o.Key("incomplete").True();
    if (d.condition) WriteCondition(o, *d.condition, true);
    if (!d.repro.empty()) {
      WriteChoices(o.Key("choices"), d.choices);
      o.Key("reproduction").String(d.repro);
      if (d.from) WriteStart(o.Key("from"), d);
      if (!place.end_move.empty()) o.Key("endMoveId").String(DisplayText(place.end_move));
    }
    o.Close('}').Close('}');
  });
  out << std::string_view(log).substr(cut) << '\n';
}

std::size_t Report::SaveReproductions(
    const std::function<void(const std::string& name, const std::string& choices)>& save) const {
  std::size_t saved = 0;
  for (std::uint32_t i = 0; i < found_.size(); ++i) {
    if (!shown(i) || !found_.has_repro(i)) continue;
    const Finding d = found_.Get(i);
    char name[64];
    const std::string_view check = NameOf(d.check);
    std::snprintf(name, sizeof name, "%03zu-%.*s-%u.txt", saved + 1, static_cast<int>(check.size()), check.data(),
                  std::max<std::uint32_t>(d.line, 1));
    std::string choices;
    for (const int c : d.choices) choices.append(std::to_string(c + 1)).push_back('\n');
    save(name, choices);
    ++saved;
  }
  return saved;
}

}  // namespace velmora
