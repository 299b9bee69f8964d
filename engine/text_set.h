#pragma once

#include "engine/text_word.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// A set of texts by open addressing, each numbered in the order it was first
// added. The texts are views: their bytes must outlive the set.
class TextSet {
 public:
  // The number of `text`, and whether it was new.
  std::pair<std::uint32_t, bool> Add(std::string_view text) { return Add(text, WordOf(text)); }
  // The same, for a text whose WordOf the caller has at hand.
  std::pair<std::uint32_t, bool> Add(std::string_view text, std::uint64_t word) {
    if ((texts_.size() + 1) * 2 > slots_.size()) Grow();
    for (std::size_t i = MixWord(word) & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t s = slots_[i];
      if (s == 0) {
        texts_.push_back(text);
        words_.push_back(word);
        slots_[i] = static_cast<std::uint32_t>(texts_.size());
        return {slots_[i] - 1, true};
      }
      if (words_[s - 1] == word && (WordIsExact(word) || texts_[s - 1] == text)) return {s - 1, false};
    }
  }
  // The number of `text`, or nothing when it was never added.
  std::optional<std::uint32_t> Find(std::string_view text) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t word = WordOf(text);
    for (std::size_t i = MixWord(word) & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t s = slots_[i];
      if (s == 0) return std::nullopt;
      if (words_[s - 1] == word && (WordIsExact(word) || texts_[s - 1] == text)) return s - 1;
    }
  }
  // Every text, by its number.
  const std::vector<std::string_view>& texts() const { return texts_; }

 private:
  void Grow() {
    const std::size_t size = std::max<std::size_t>(16, slots_.size() * 2);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::uint32_t n = 0; n < texts_.size(); ++n) {
      std::size_t i = MixWord(words_[n]) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = n + 1;
    }
  }

  std::vector<std::uint32_t> slots_;  // number + 1, or 0 for free
  std::size_t mask_ = 0;
  std::vector<std::string_view> texts_;
  std::vector<std::uint64_t> words_;
};

}  // namespace velmora
