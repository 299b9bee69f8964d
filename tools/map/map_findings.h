#pragma once

#include "tools/analysis/analysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class MapPlan;

// One of velmora-check's findings, placed on the map.
struct MapFinding {
  Severity severity = Severity::kNote;
  std::string check;
  std::string text;   // UTF-8
  std::string place;  // "mo_000.txt:12:5" as velmora-check counts, or the file alone
  std::string repro;  // the velmora-play line that shows it, or empty
  std::int64_t cause = -1;         // the finding it follows from, by its place in MapFindings::list
  std::uint32_t consequences = 0;  // how many follow from it
  // The drawn moves it is about: the move of its record, or those whose
  // record shows its detail text; none for the story as a whole.
  std::vector<std::uint32_t> moves;
};

// What velmora-check finds in the story, with its causes.
struct MapFindings {
  std::vector<MapFinding> list;
  FindingCounts counts;
};

// Reads the one analysis of the map's story and places each finding on the
// moves of `plan` it is about.
MapFindings PlaceFindings(const Analysis& analysis, const MapPlan& plan);

}  // namespace velmora
