#pragma once

#include "tools/analysis/explorer.h"
#include "tools/check/report.h"

#include <iosfwd>
#include <string>

namespace velmora {

// What one run of velmora-check is asked to do.
struct CheckRun {
  std::string folder = ".";  // the working folder the reader would start in
  bool explore = true;
  bool fail_on_incomplete = false;      // an exploration cut short by its bound counts as errors found
  bool verbose = false;                 // list each finding that follows from another, not only their count
  std::string save_repros;              // a folder to write each reproduction into, or empty
  std::string player = "velmora-play";  // the command the reproduction lines run
  ExploreOptions exploration;
  ReportOptions report;
};

// Reads the story, checks it, and writes the report to `out`: all that
// velmora-check does once its options are read. Returns the exit status.
int RunCheck(const CheckRun& run, std::ostream& out);

}  // namespace velmora
