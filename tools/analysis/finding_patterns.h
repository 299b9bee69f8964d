#pragma once

#include "engine/story_paths.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/findings.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The texts of the findings one part of the checks makes on the move table:
// each kind's text a pattern kept once and shared by every finding of the
// kind, so that a flood of them costs the bytes that differ (an id, say)
// and no more. A kind is a check and a variant of its text: the entry it
// names, a second wording.
class FindingPatterns {
 public:
  explicit FindingPatterns(Findings& out) : out_(out) {}

  // The pattern of variant `variant` of `check`'s text, made by `make` the
  // first time it is asked for; Findings::kPartMark marks where parts go.
  template <typename Make>
  Findings::TextId Pattern(Check check, std::uint64_t variant, const Make& make) {
    const auto c = static_cast<std::size_t>(check);
    if (variant < kIndexed) {
      std::vector<Findings::TextId>& slots = indexed_[c];
      if (slots.size() <= variant) slots.resize(variant + 1, kUnset);
      if (slots[variant] == kUnset) slots[variant] = out_.KeepText(make());
      return slots[variant];
    }
    const auto [it, fresh] = other_.try_emplace(std::pair{c, variant}, kUnset);
    if (fresh) it->second = out_.KeepText(make());
    return it->second;
  }

  // Adds a finding of `check` at `line` and `field` of the move table, its
  // text that pattern with `parts` put in.
  template <typename Make>
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, Check check, std::uint64_t variant,
           const Make& make, std::initializer_list<std::string_view> parts = {}) {
    const Findings::TextId pattern = Pattern(check, variant, make);
    if (parts.size() == 0) {
      out_.Add(kMoveTablePath, line, field, severity, check, pattern);
    } else {
      out_.Add(kMoveTablePath, line, field, severity, check, pattern, parts);
    }
  }

 private:
  static constexpr Findings::TextId kUnset = ~Findings::TextId{0};
  // Variants below this (an entry's number, a wording) are looked up by
  // index; the others (an event number, a byte string's place) by hashing.
  static constexpr std::uint64_t kIndexed = 64;
  struct PairHash {
    std::size_t operator()(const std::pair<std::size_t, std::uint64_t>& k) const {
      return std::hash<std::uint64_t>{}(k.second * 131 + k.first);
    }
  };

  Findings& out_;
  std::array<std::vector<Findings::TextId>, kCheckCount> indexed_;
  std::unordered_map<std::pair<std::size_t, std::uint64_t>, Findings::TextId, PairHash> other_;
};

}  // namespace velmora
