#pragma once

#include "tools/id_word.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// A set of byte strings by open addressing, each with a number given in the
// order they were first added.
class ViewIndex {
 public:
  // The number of `bytes`, and whether it was new.
  std::pair<std::uint32_t, bool> Add(std::string_view bytes) {
    if ((views_.size() + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t word = WordOf(bytes);
    for (std::size_t i = MixWord(word) & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t s = slots_[i];
      if (s == 0) {
        views_.push_back(bytes);
        words_.push_back(word);
        slots_[i] = static_cast<std::uint32_t>(views_.size());
        return {slots_[i] - 1, true};
      }
      if (words_[s - 1] == word && (WordIsExact(word) || views_[s - 1] == bytes)) return {s - 1, false};
    }
  }
  const std::uint32_t* Find(std::string_view bytes) const {
    if (slots_.empty()) return nullptr;
    const std::uint64_t word = WordOf(bytes);
    for (std::size_t i = MixWord(word) & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t& s = slots_[i];
      if (s == 0) return nullptr;
      if (words_[s - 1] == word && (WordIsExact(word) || views_[s - 1] == bytes)) return &s;
    }
  }
  const std::vector<std::string_view>& views() const { return views_; }

 private:
  void Grow() {
    const std::size_t size = std::max<std::size_t>(16, slots_.size() * 2);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::uint32_t n = 0; n < views_.size(); ++n) {
      std::size_t i = MixWord(words_[n]) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = n + 1;
    }
  }

  std::vector<std::uint32_t> slots_;  // number + 1, or 0 for free
  std::size_t mask_ = 0;
  std::vector<std::string_view> views_;
  std::vector<std::uint64_t> words_;
};

}  // namespace velmora
