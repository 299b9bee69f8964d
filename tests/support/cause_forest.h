#pragma once

#include "tools/analysis/analysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

// Whether an analysis's causes form a forest with every finding counted
// once: each finding that follows names a cause that follows from nothing,
// and is among that cause's consequences exactly once; no finding is among
// any other's; and a listing's counts add up to every finding. Empty when
// they do, else the first breach.
inline std::string CauseForestBreach(const Analysis& analysis) {
  const auto n = static_cast<std::uint32_t>(analysis.size());
  const auto at = [&](std::uint32_t i) {
    return "finding " + std::to_string(i) + " (" + std::string(analysis.findings().check(i)) + " at " +
           std::to_string(analysis.findings().line(i)) + ":" + std::to_string(analysis.findings().field(i)) + ")";
  };
  std::vector<std::uint32_t> listed(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto under = analysis.consequences(i);
    if (!under.empty() && analysis.follows(i)) return at(i) + " has consequences but follows from another";
    for (const std::uint32_t k : under) {
      if (k >= n) return at(i) + " lists a finding that is not there";
      if (analysis.cause(k) != i) return at(i) + " lists " + at(k) + ", which names another cause";
      ++listed[k];
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!analysis.follows(i)) {
      if (listed[i] != 0) return at(i) + " follows from nothing but is listed under a cause";
      continue;
    }
    const std::uint32_t cause = analysis.cause(i);
    if (cause >= n || cause == i) return at(i) + " names no other finding as its cause";
    if (analysis.follows(cause)) return at(i) + " follows from " + at(cause) + ", which follows from another";
    if (listed[i] != 1) return at(i) + " is listed " + std::to_string(listed[i]) + " times under its cause";
  }
  const FindingCounts counts = analysis.Count([](std::uint32_t) { return true; },
                                              [&](std::uint32_t i) { return analysis.findings().severity(i); });
  if (counts.errors + counts.warnings + counts.notes + counts.following != n)
    return "the counts add up to " +
           std::to_string(counts.errors + counts.warnings + counts.notes + counts.following) + " of " +
           std::to_string(n) + " findings";
  return {};
}

}  // namespace velmora::testing
