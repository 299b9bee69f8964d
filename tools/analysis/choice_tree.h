#pragma once

#include "engine/move_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  std::vector<Step> StepsTo(std::uint32_t node) const { return StepsFrom(kStart, node); }
  // Those taken from state `from` on the way to `node`, as PathFrom's.
  std::vector<Step> StepsFrom(std::uint32_t from, std::uint32_t node) const {
    std::vector<Step> steps;
    for (std::uint32_t i = node; i != from && parents_[i] != kStart; i = parents_[i]) {
      steps.push_back(Step{lines_[parents_[i]], choices_[i]});
    }
    return {steps.rbegin(), steps.rend()};
  }
  // The record state `node` shows, from 1; 0 for none.
  std::uint32_t line(std::uint32_t node) const { return lines_[node]; }
  // The position taken in parent(node) to reach `node`, from 0.
  int choice(std::uint32_t node) const { return choices_[node]; }

  // That velmora-play --from can start in state `node` exactly, as `start`
  // says: a move id with no NUL byte, and keys of three bytes.
  void KeepStart(std::uint32_t node, const StartState& start) {
    if (start_at_.size() < parents_.size()) start_at_.resize(parents_.size(), kNoStart);
    start_at_[node] = static_cast<std::uint32_t>(starts_.size());
    starts_.append(start.move).push_back('\0');
    for (const std::string& key : start.ended) starts_.append(key);
    starts_.push_back('\0');
  }
  // How to start in state `node`, when KeepStart was told.
  std::optional<StartState> start(std::uint32_t node) const {
    if (node >= start_at_.size() || start_at_[node] == kNoStart) return std::nullopt;
    const std::string_view kept = std::string_view(starts_).substr(start_at_[node]);
    const std::size_t move_end = kept.find('\0');
    const std::string_view keys = kept.substr(move_end + 1, kept.find('\0', move_end + 1) - move_end - 1);
    StartState start{std::string(kept.substr(0, move_end)), {}};
    for (std::size_t k = 0; k + 3 <= keys.size(); k += 3) start.ended.emplace_back(keys.substr(k, 3));
    return start;
  }

  std::size_t size() const { return parents_.size(); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::uint32_t> parents_;
  std::vector<std::uint8_t> choices_;
  std::vector<std::uint32_t> lines_;
  // The states reproductions start in: where each one's start is kept in
  // starts_ (its move id, a NUL, its keys, a NUL), or kNoStart; empty until
  // the first is kept.
  static constexpr std::uint32_t kNoStart = 0xFFFFFFFF;
  std::vector<std::uint32_t> start_at_;
  std::string starts_;
};

}  // namespace velmora
