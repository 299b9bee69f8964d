#pragma once

#include "tools/authoring/explorer.h"

#include <iosfwd>
#include <string>

namespace velmora {

// What one run of velmora-check is asked to do.
struct CheckRun {
  std::string folder = ".";  // the working folder the reader would start in
  bool json = false;
  bool explore = true;
  bool fail_on_incomplete = false;  // an exploration cut short by its bound counts as errors found
  ExploreOptions exploration;
};

// Reads the story, checks it, and writes the report to `out`: all that
// velmora-check does once its options are read. Returns the exit status.
int RunCheck(const CheckRun& run, std::ostream& out);

}  // namespace velmora
