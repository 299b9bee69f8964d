#pragma once

#include <string_view>

namespace velmora {

// Whether the arrays and objects of the JSON text `json` nest deeper than
// `most`, strings skipped: what nests past a bound is refused before a parser
// spends a stack frame on each level.
bool NestsDeeperThan(std::string_view json, int most);

}  // namespace velmora
