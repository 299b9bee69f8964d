#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

class Diagnostics;
class MoveTable;

// Which findings of one story follow from which: a slip is told once, with
// what it causes under it, rather than as a dozen findings of their own.
// Every finding that follows from another is named by the top of its chain,
// so causes are never themselves consequences.
class Causes {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  Causes() = default;
  // Finds the causes among `found`, sorted, over the move table they are of:
  // a choice that changes nothing under the target no record has, the errors
  // of a record's ghost entries under its missing "mend", a choice that fails
  // on its event code or on a detail text under that, what start-up cannot
  // show under the start-up's fault (and that under a byte-order mark), a
  // move no reader reaches under the slip in the target meant for it or
  // under its own text that the way in failed on, a move reached only from
  // such moves under the same cause (a part nothing leads into under its
  // first move), and a screen that can go nowhere under the first of the
  // targets no record has that it offers.
  Causes(const Diagnostics& found, const MoveTable& table);

  // The finding `i` follows from, or kNone when it is a cause of its own.
  std::uint32_t cause(std::uint32_t i) const { return i < cause_.size() ? cause_[i] : kNone; }
  bool follows(std::uint32_t i) const { return cause(i) != kNone; }
  // The findings that follow from finding `i`, in order; empty unless it is a cause.
  std::span<const std::uint32_t> consequences(std::uint32_t i) const;
  // The parts of more than one move that no reader reaches and nothing
  // outside leads into (a loop no way enters): each the findings of its
  // moves in order, the first the part's cause.
  const std::vector<std::vector<std::uint32_t>>& closed_parts() const { return closed_parts_; }

  // The same causes over some of the findings: `renumbered[k]` is finding
  // k's number among those kept, or kNone for one let go. A finding kept
  // keeps its cause.
  Causes Kept(const std::vector<std::uint32_t>& renumbered) const;

 private:
  explicit Causes(std::vector<std::uint32_t> cause);

  std::vector<std::uint32_t> cause_;
  std::vector<std::uint32_t> following_;  // the findings that follow, grouped by cause, each group in order
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> groups_;  // cause to (first, count)
  std::vector<std::vector<std::uint32_t>> closed_parts_;
};

// How the consequences of one cause read after "so", nearest first, from
// their counts by check: "1 choice changes nothing, 13 moves can never be shown".
std::string ConsequencesText(const std::map<std::string_view, std::size_t>& by_check);

}  // namespace velmora
