#pragma once

#include <string>

namespace velmora::testing {

// A move table of `sections` whose entries lead all over it, test and record
// the ten events, and now and then raise an error (a code that is no number,
// event 11), lead to no record, or name a detail text that is missing; every
// 25th section an ending, every other one showing detail text 000. Exploring
// it meets every kind of state and finding many times over: 90 sections give
// some 120,000 states.
std::string FarLinkedBook(int sections);

}  // namespace velmora::testing
