#include "tools/authoring/report.h"

#include "display/display_text.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/authoring/checks.h"
#include "tools/authoring/field_position.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

Json PlaceJson(const std::string& path, std::uint32_t line, std::uint32_t column, std::uint32_t end_column) {
  return Json{
      {"physicalLocation",
       {{"artifactLocation", {{"uri", UriOf(path)}}},
        {"region", {{"startLine", line}, {"startColumn", column}, {"endLine", line}, {"endColumn", end_column}}}}}};
}

Json FigureJson(const SummaryFigure& figure) {
  if (figure.is_list) return Json(figure.names);
  return figure.flag ? Json(*figure.flag) : Json(figure.count);
}

}  // namespace

std::string ShownPath(std::string_view file, const ReportOptions& options) {
  if (!options.cwd_paths) return std::string(file);
  return (std::filesystem::path(options.folder) / std::filesystem::path(file)).lexically_normal().string();
}

std::vector<Located> Locate(const Diagnostics& found, const MoveTable* table, const ReportOptions& options) {
  std::vector<Located> located;
  for (const Diagnostic& d : found.all()) {
    const Severity severity = Shown(d.severity, options);
    if (severity < options.min_severity) continue;
    Located l{&d, severity, ShownPath(d.file, options), std::max<std::uint32_t>(d.line, 1), 1, 1, {}, {}};
    if (table != nullptr && d.end_line >= 1 && d.end_line <= table->size()) {
      l.end_move = DisplayText(FirstField(table->line(d.end_line - 1)));
    }
    if (d.file == kMoveTablePath && table != nullptr && d.line >= 1 && d.line <= table->size()) {
      const std::string_view line = table->line(d.line - 1);
      const auto start = static_cast<std::size_t>(line.data() - table->bytes().data());
      const ByteSpan bytes = FieldSpan(*table, d.line, d.field);
      l.column = CharacterColumn(line, bytes.begin - start);
      l.end_column = CharacterColumn(line, bytes.end - start);
      l.move_id = DisplayText(FirstField(line));
    }
    located.push_back(std::move(l));
  }
  return located;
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

void WritePlain(std::ostream& out, const std::vector<Located>& findings) {
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    out << l.path << ':' << l.line << ':' << l.column << ": " << SeverityName(l.severity) << ": " << Escaped(d.text);
    if (!l.move_id.empty() && d.field != 0) out << " [field " << d.field << ']';
    out << " [" << d.check << "]\n";
    if (d.repro.empty()) continue;
    if (d.choices.size() <= Diagnostics::kShownChoices) {
      out << "    to see it: " << d.repro;
    } else {
      out << "    to see it: " << d.choices.size()
          << " choices from start-up, too many to show here (--json and --save-repros give them all)";
    }
    if (!l.end_move.empty()) out << "  (it ends on move " << Escaped(l.end_move) << ')';
    out << '\n';
  }
}

void WriteJson(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
               const ReportOptions& options) {
  Json list = Json::array();
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    Json j = {{"file", l.path},
              {"line", d.line},
              {"column", l.column},
              {"field", d.field},
              {"severity", SeverityName(l.severity)},
              {"check", d.check},
              {"text", d.text}};
    if (!l.move_id.empty()) j["move"] = l.move_id;
    if (d.incomplete) j["incomplete"] = true;
    if (!d.repro.empty()) {
      j["repro"] = d.repro;
      Json positions = Json::array();
      for (const int c : d.choices) positions.push_back(c + 1);
      j["choices"] = std::move(positions);
      if (!l.end_move.empty()) j["end_move"] = l.end_move;
    }
    if (!d.related.empty()) {
      Json related = Json::array();
      for (const RelatedPlace& r : d.related) {
        related.push_back(
            {{"file", ShownPath(r.file, options)}, {"line", r.line}, {"field", r.field}, {"text", r.text}});
      }
      j["related"] = std::move(related);
    }
    list.push_back(std::move(j));
  }
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  out << Dump(Json{{"tool", {{"name", options.tool}, {"version", options.version}}},
                   {"diagnostics", list},
                   {"summary", figures}})
      << '\n';
}

void WriteSarif(std::ostream& out, const std::vector<Located>& findings, const std::vector<SummaryFigure>& summary,
                const ReportOptions& options) {
  Json rules = Json::array();
  std::map<std::string_view, std::size_t> rule_index;
  for (const CheckInfo& check : Checks()) {
    rule_index.emplace(check.name, rules.size());
    rules.push_back({{"id", check.name},
                     {"shortDescription", {{"text", check.summary}}},
                     {"defaultConfiguration", {{"level", Level(Shown(check.severity, options))}}}});
  }
  Json results = Json::array();
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    Json result = {{"ruleId", d.check},
                   {"level", Level(l.severity)},
                   {"message", {{"text", d.text}}},
                   {"locations", Json::array({PlaceJson(l.path, l.line, l.column, l.end_column)})}};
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
    if (!l.move_id.empty()) properties["moveId"] = l.move_id;
    if (d.incomplete) properties["incomplete"] = true;
    if (!d.repro.empty()) {
      Json positions = Json::array();
      for (const int c : d.choices) positions.push_back(c + 1);
      properties["choices"] = std::move(positions);
      properties["reproduction"] = d.repro;
      if (!l.end_move.empty()) properties["endMoveId"] = l.end_move;
    }
    result["properties"] = std::move(properties);
    results.push_back(std::move(result));
  }
  Json figures = Json::object();
  for (const SummaryFigure& figure : summary) figures[std::string(figure.key)] = FigureJson(figure);
  const Json run = {{"tool", {{"driver", {{"name", options.tool}, {"version", options.version}, {"rules", rules}}}}},
                    {"columnKind", "unicodeCodePoints"},
                    {"results", results},
                    {"properties", {{"summary", figures}}}};
  out << Dump(Json{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                   {"version", "2.1.0"},
                   {"runs", Json::array({run})}})
      << '\n';
}

std::size_t SaveReproductions(const std::vector<Located>& findings, const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::size_t saved = 0;
  for (const Located& l : findings) {
    const Diagnostic& d = *l.finding;
    if (d.repro.empty()) continue;
    char name[64];
    std::snprintf(name, sizeof name, "%03zu-%.*s-%u.txt", saved + 1, static_cast<int>(d.check.size()), d.check.data(),
                  l.line);
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::ofstream file(path, std::ios::binary);
    for (const int c : d.choices) file << c + 1 << '\n';
    file.close();
    if (!file) throw std::runtime_error("cannot write '" + path.string() + "'");
    ++saved;
  }
  return saved;
}

}  // namespace velmora
