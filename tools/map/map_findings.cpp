/*
 * Turns an analysis's findings into entries the map can show, each with a printable place, its
 * cause and the drawn moves it concerns. PlaceFindings first groups the drawn moves by the detail
 * file they show, then walks the findings once, matching one in the move table by its row and
 * others by their file.
 */
#include "tools/map/map_findings.h"

#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/listing.h"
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

MapFindings PlaceFindings(const Analysis& analysis, const MapPlan& plan) {
  const MoveTable& table = plan.table();
  // The drawn moves that show each detail text.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_detail;
  for (const std::uint32_t d : plan.drawn()) by_detail[DetailPath(DetailIdOf(table.line(plan.move(d).last)))].push_back(d);

  MapFindings out;
  const Findings& found = analysis.findings();
  out.list.reserve(found.size());
  for (std::uint32_t i = 0; i < found.size(); ++i) {
    const Finding d = found.Get(i);
    MapFinding f;
    f.severity = d.severity;
    f.check = std::string(NameOf(d.check));
    f.text = d.text;
    f.repro = d.repro;
    f.place = std::string(FileName(d.file));
    if (d.line > 0) {
      const ListedPlace place = PlaceInTable(table, d.file, d.line, d.field);
      f.place += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    }
    if (analysis.follows(i)) f.cause = analysis.cause(i);
    f.consequences = static_cast<std::uint32_t>(analysis.consequences(i).size());
    if (d.file == kMoveTablePath && d.line > 0 && d.line <= table.size()) {
      const std::uint32_t move = plan.Dense(table.Find(table.id(d.line - 1)));
      if (move != MapPlan::kNone && plan.is_drawn(move)) f.moves.push_back(move);
    } else if (const auto shows = by_detail.find(std::string(d.file)); shows != by_detail.end()) {
      f.moves = shows->second;
    }
    // One entry per finding, in the same order, so a cause's index holds for this list too.
    out.list.push_back(std::move(f));
  }
  out.counts = analysis.Count([](std::uint32_t) { return true; }, [&](std::uint32_t i) { return found.severity(i); });
  return out;
}

}  // namespace velmora
