#pragma once

#include "tools/analysis/field_position.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Analysis;

// One change to a story file: the bytes at `span` of `file` (the path as the
// reader names it) replaced by `bytes`, the story's own CP932.
struct Edit {
  std::string_view file;
  ByteSpan span;
  std::string bytes;
};

// A change the analysis makes for a finding, over the bytes it checked:
// applied, the finding is gone.
struct Fix {
  std::string title;  // UTF-8, as an editor offers it: "Change to '001'"
  std::vector<Edit> edits;
};

// The fixes for finding `i` of `analysis`: a byte-order mark removed, "mend"
// written where a record lacks it, blanks trimmed off an id, or the field
// changed to what a "did you mean" names. None for most findings.
std::vector<Fix> FixesOf(const Analysis& analysis, std::uint32_t i);

}  // namespace velmora
