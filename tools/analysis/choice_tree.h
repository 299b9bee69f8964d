#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The shortest choices from start-up to every state of one exploration,
// kept as each state's parent and the position taken there: a finding names
// a state, and its choices are read back only when it is written out.
class ChoiceTree {
 public:
  static constexpr std::uint32_t kStart = 0xFFFFFFFF;  // the parent of the start-up state

  // `folder` is the working folder as the author named it, for the reproduction lines.
  explicit ChoiceTree(std::string folder) : folder_(std::move(folder)) {}

  // A new state reached from `parent` by taking position `choice` (from 0); its number.
  std::uint32_t Add(std::uint32_t parent, std::uint8_t choice) {
    parents_.push_back(parent);
    choices_.push_back(choice);
    return static_cast<std::uint32_t>(parents_.size() - 1);
  }

  // The positions (from 0) taken from start-up to `node`.
  std::vector<int> PathTo(std::uint32_t node) const {
    std::vector<int> path;
    for (std::uint32_t i = node; parents_[i] != kStart; i = parents_[i]) path.push_back(choices_[i]);
    return {path.rbegin(), path.rend()};
  }

  std::size_t size() const { return parents_.size(); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::uint32_t> parents_;
  std::vector<std::uint8_t> choices_;
};

}  // namespace velmora
