#pragma once

#include "engine/move_engine.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// The shortest choices from start-up to every state of one exploration,
// kept as each state's parent, the position taken there and the record the
// state shows: a finding names a state, and its choices are read back only
// when it is written out.
class ChoiceTree {
 public:
  static constexpr std::uint32_t kStart = 0xFFFFFFFF;  // the parent of the start-up state

  // One choice on the way: the record shown when it was taken (its line from
  // 1, 0 before any) and the position taken there, from 0.
  struct Step {
    std::uint32_t line;
    int choice;
  };

  // `folder` is the working folder as the author named it, for the reproduction lines.
  explicit ChoiceTree(std::string folder) : folder_(std::move(folder)) {}

  // A new state reached from `parent` by taking position `choice` (from 0),
  // showing the record at `line` (from 1, 0 for none); its number.
  std::uint32_t Add(std::uint32_t parent, std::uint8_t choice, std::uint32_t line) {
    parents_.push_back(parent);
    choices_.push_back(choice);
    lines_.push_back(line);
    return static_cast<std::uint32_t>(parents_.size() - 1);
  }

  // The positions (from 0) taken from start-up to `node`.
  std::vector<int> PathTo(std::uint32_t node) const { return PathFrom(kStart, node); }
  // The positions taken from state `from`, on the way to `node`, to it; from
  // start-up for kStart and for the start-up state, 0.
  std::vector<int> PathFrom(std::uint32_t from, std::uint32_t node) const {
    std::vector<int> path;
    for (std::uint32_t i = node; i != from && parents_[i] != kStart; i = parents_[i]) path.push_back(choices_[i]);
    return {path.rbegin(), path.rend()};
  }
  // The state `node` was first reached from, or kStart.
  std::uint32_t parent(std::uint32_t node) const { return parents_[node]; }
  // The same choices with the record each was taken on.
  std::vector<Step> StepsTo(std::uint32_t node) const {
    std::vector<Step> steps;
    for (std::uint32_t i = node; parents_[i] != kStart; i = parents_[i]) {
      steps.push_back(Step{lines_[parents_[i]], choices_[i]});
    }
    return {steps.rbegin(), steps.rend()};
  }
  // The record state `node` shows, from 1; 0 for none.
  std::uint32_t line(std::uint32_t node) const { return lines_[node]; }

  // That velmora-play --from can start in state `node` exactly, as `start` says.
  void KeepStart(std::uint32_t node, StartState start) { starts_.insert_or_assign(node, std::move(start)); }
  // How to start in state `node`, when KeepStart was told.
  const StartState* start(std::uint32_t node) const {
    const auto it = starts_.find(node);
    return it == starts_.end() ? nullptr : &it->second;
  }

  std::size_t size() const { return parents_.size(); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::uint32_t> parents_;
  std::vector<std::uint8_t> choices_;
  std::vector<std::uint32_t> lines_;
  std::unordered_map<std::uint32_t, StartState> starts_;  // the few states reproductions start in
};

}  // namespace velmora
