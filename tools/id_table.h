#pragma once

#include "engine/record_fields.h"
#include "tools/big_array.h"
#include "tools/id_word.h"
#include "tools/run_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora {

// Every move id with its first and last record, built once and then only
// read, from many threads. A target's lookup is one random access into a
// table larger than the caches, so the slots hold only the id's word (the id
// itself when it is short; 0 for a free slot), the lines are kept apart, and the table is filled
// region by region on several threads.
class IdTable {
 public:
  struct Lines {
    std::uint32_t first;  // line numbers from 1
    std::uint32_t last;
  };

  void Build(const std::vector<std::string_view>& lines, const std::vector<std::uint64_t>& words, unsigned threads) {
    lines_ = &lines;
    bits_ = 4;
    while ((std::size_t{1} << bits_) < 2 * lines.size()) ++bits_;
    words_ = BigArray<std::uint64_t>(std::size_t{1} << bits_);
    places_ = BigArray<Lines>(std::size_t{1} << bits_);
    superseded_.assign(lines.size(), 0);
    const unsigned region_bits = threads > 1 && bits_ >= 16 ? 6 : 0;
    if (!Fill(words, region_bits, threads, false)) Fill(words, 0, 1, true);
  }

  // Whether a later record has the id of the record on line `line_no`; only
  // those records need their own id looked up.
  bool Superseded(std::uint32_t line_no) const { return superseded_[line_no - 1] != 0; }

  // The lines of `id`, or nullptr when no record has it.
  const Lines* Find(std::string_view id, std::uint64_t word) const {
    const std::size_t i = Slot(id, word);
    return words_[i] == 0 ? nullptr : &places_[i];
  }
  void Prefetch(std::uint64_t word) const { __builtin_prefetch(&words_[Home(word)]); }

 private:
  std::size_t Home(std::uint64_t word) const { return MixWord(word) >> (64 - bits_); }
  // The slot of `id`, or the free slot where it would go. Only long ids read their line.
  std::size_t Slot(std::string_view id, std::uint64_t word) const {
    for (std::size_t i = Home(word);; i = Next(i)) {
      const std::uint64_t w = words_[i];
      if (w == 0 || (w == word && (WordIsExact(word) || FirstField((*lines_)[places_[i].first - 1]) == id))) return i;
    }
  }
  std::size_t Next(std::size_t i) const { return (i & ~region_mask_) | ((i + 1) & region_mask_); }

  // Fills the table with the probes of each region kept inside it; false
  // when some region grows too full, which a hash this good makes unlikely.
  bool Fill(const std::vector<std::uint64_t>& words, unsigned region_bits, unsigned threads, bool clear) {
    const unsigned regions = 1u << region_bits;
    const std::size_t region_size = std::size_t{1} << (bits_ - region_bits);
    region_mask_ = region_size - 1;
    threads = std::min(threads, regions);
    if (clear) {
      std::fill(superseded_.begin(), superseded_.end(), 0);
      std::memset(static_cast<void*>(words_.data()), 0, (std::size_t{1} << bits_) * sizeof(std::uint64_t));
      std::memset(static_cast<void*>(places_.data()), 0, (std::size_t{1} << bits_) * sizeof(Lines));
    }
    std::vector<char> overfull(threads, 0);
    RunPieces(threads, [&](unsigned t) {
      std::vector<std::size_t> used(regions, 0);
      for (std::uint32_t n = 0; n < words.size(); ++n) {
        const std::uint64_t word = words[n];
        const std::size_t home = Home(word);
        const std::size_t region = home >> (bits_ - region_bits);
        if (region % threads != t) continue;
        for (std::size_t i = home;; i = Next(i)) {
          Lines& p = places_[i];
          if (words_[i] == 0) {
            words_[i] = word;
            p = Lines{n + 1, n + 1};
            if (++used[region] * 4 > region_size * 3) {
              overfull[t] = 1;
              return;
            }
            break;
          }
          if (words_[i] == word &&
              (WordIsExact(word) || FirstField((*lines_)[p.first - 1]) == FirstField((*lines_)[n]))) {
            superseded_[p.last - 1] = 1;
            p.last = n + 1;
            break;
          }
        }
      }
    });
    return std::find(overfull.begin(), overfull.end(), 1) == overfull.end();
  }

  const std::vector<std::string_view>* lines_ = nullptr;
  std::vector<char> superseded_;  // per line: whether a later record has its id
  BigArray<std::uint64_t> words_;
  BigArray<Lines> places_;
  unsigned bits_ = 0;
  std::size_t region_mask_ = 0;
};

}  // namespace velmora
