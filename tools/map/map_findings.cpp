#include "tools/map/map_findings.h"

#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/report.h"
#include "tools/map/map_plan.h"

#include <string_view>
#include <unordered_map>

namespace velmora {
namespace {

// A story path as the map's tooltips name files: mo_000.txt, dm_005.txt.
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

MapFindings PlaceFindings(Diagnostics& found, const MapPlan& plan) {
  const MoveTable& table = plan.table();
  // The drawn moves that show each detail text.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_detail;
  for (const std::uint32_t d : plan.drawn()) by_detail[DetailPath(DetailIdOf(table.line(plan.move(d).last)))].push_back(d);

  Report report(found, &table, ReportOptions{});
  report.Fold();
  MapFindings out;
  const std::vector<Located>& located = report.list();
  out.list.reserve(located.size());
  for (std::uint32_t k = 0; k < located.size(); ++k) {
    const Located& l = located[k];
    const Diagnostic d = found.Get(l.finding);
    MapFinding f;
    f.severity = report.severity(l);
    f.check = std::string(d.check);
    f.text = d.text;
    f.repro = d.repro;
    f.place = std::string(FileName(d.file));
    if (d.line > 0) f.place += ":" + std::to_string(d.line);
    if (d.field > 0) f.place += ", field " + std::to_string(d.field);
    if (l.follows()) {
      f.cause = l.cause;
      ++out.following;
    } else {
      f.consequences = report.consequences(k);
      (f.severity == Severity::kError ? out.errors : f.severity == Severity::kWarning ? out.warnings : out.notes) += 1;
    }
    if (d.file == kMoveTablePath && d.line > 0 && d.line <= table.size()) {
      const std::uint32_t move = plan.Dense(table.Find(table.id(d.line - 1)));
      if (move != MapPlan::kNone && plan.is_drawn(move)) f.moves.push_back(move);
    } else if (const auto shows = by_detail.find(std::string(d.file)); shows != by_detail.end()) {
      f.moves = shows->second;
    }
    out.list.push_back(std::move(f));
  }
  return out;
}

}  // namespace velmora
