/*
 * Stores each distinct state word once under a dense number, with the parent and choice it was
 * first reached by, and finds numbers by word through a sharded hash table. Words, parents and
 * choices sit in fixed-size blocks addressed by number; the shards hold only numbers and spare
 * hash bits, so a lookup confirms a match by reading the word back from its block. Adding
 * therefore has a fixed order: room in the blocks, then the state's record, then its slot. A large
 * batch can be added on several threads because a hash's top bits give each word exactly one
 * shard.
 */
#include "tools/analysis/state_set.h"

#include "engine/move_table.h"
#include "engine/run_parts.h"
#include "engine/text_word.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {
namespace {

// Fewer new states than this are numbered on the calling thread: cutting
// them up would cost more than it saves.
constexpr std::size_t kSideBySide = 8192;

}  // namespace

// The cap keeps every number below kNone. A limit of 1000 gives number_bits_ 10, since 1001 needs
// ten bits, and leaves 22 bits for the tag. Full widths are handled apart because shifting a value
// by its own width is undefined.
StateSet::StateSet(unsigned word_bytes, std::size_t most_states)
    : word_bytes_(word_bytes),
      word_mask_(word_bytes >= 8 ? ~Word{0} : (Word{1} << (8 * word_bytes)) - 1),
      most_(std::min<std::size_t>(most_states, 0xFFFFFFFEu)),
      number_bits_(std::max(1u, static_cast<unsigned>(std::bit_width(most_ + 1)))),
      tag_mask_(number_bits_ >= 32 ? 0 : (1u << (32 - number_bits_)) - 1),
      shards_(std::size_t{1} << kShardBits) {}

// The result is used in pieces: the top kShardBits bits pick the shard, the bits from 32 up give
// the tag, and the low bits give the first slot to probe.
std::uint64_t StateSet::Hash(Word w) { return MixWord(w ^ 0x9e3779b97f4a7c15ull); }

StateSet::Word StateSet::word(std::uint32_t s) const {
  const unsigned char* at = WordAt(s);
  Word w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A block keeps a word's room after its last state, so eight bytes can always be read.
    std::memcpy(&w, at, sizeof w);
  } else {
    for (unsigned i = 0; i < word_bytes_; ++i) w |= Word{at[i]} << (8 * i);
  }
  // The eight bytes read can run into the next state's word: with 5-byte words, the mask keeps the
  // low 40 bits.
  return w & word_mask_;
}

// `w` must have no bits set above its low word_bytes_ bytes: it is compared with a masked word and
// would otherwise never match.
std::uint32_t StateSet::Find(Word w) const { return FindHashed(w, Hash(w)); }

void StateSet::FindMany(const Word* words, std::uint32_t* numbers, std::size_t n) const {
  // Each lookup costs a slot and a state's word from anywhere in memory:
  // fetched for a group first, then read, they come in side by side.
  constexpr std::size_t kGroup = 32;
  const std::uint32_t number_mask = number_bits_ >= 32 ? ~0u : (1u << number_bits_) - 1;
  std::uint64_t hashes[kGroup];
  const std::uint32_t* slots[kGroup];
  for (std::size_t i = 0; i < n; i += kGroup) {
    const std::size_t group = std::min(kGroup, n - i);
    for (std::size_t j = 0; j < group; ++j) {
      hashes[j] = Hash(words[i + j]);
      const Shard& shard = shards_[hashes[j] >> (64 - kShardBits)];
      slots[j] = shard.slots.empty() ? nullptr : &shard.slots[hashes[j] & (shard.slots.size() - 1)];
      if (slots[j] != nullptr) FetchAhead(slots[j]);
    }
    for (std::size_t j = 0; j < group; ++j) {
      // The tag is not compared yet, so this may fetch another state's word; FindHashed still
      // decides the answer.
      if (slots[j] != nullptr && *slots[j] != 0) FetchAhead(WordAt((*slots[j] & number_mask) - 1));
    }
    for (std::size_t j = 0; j < group; ++j) numbers[i + j] = FindHashed(words[i + j], hashes[j]);
  }
}

std::uint32_t StateSet::FindHashed(Word w, std::uint64_t h) const {
  const Shard& shard = shards_[h >> (64 - kShardBits)];
  if (shard.slots.empty()) return kNone;
  const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32) & tag_mask_;
  const std::uint32_t number_mask = number_bits_ >= 32 ? ~0u : (1u << number_bits_) - 1;
  const std::size_t mask = shard.slots.size() - 1;
  // The probe needs no other bound, because Insert keeps at least a quarter of the slots free.
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint32_t v = shard.slots[i];
    if (v == 0) return kNone;
    // A different tag rejects the slot without reading the state's block. Equal tags can belong to
    // different words, so the word itself decides.
    if ((number_bits_ >= 32 || v >> number_bits_ == tag) && word((v & number_mask) - 1) == w) {
      return (v & number_mask) - 1;
    }
  }
}

// A block holds 65536 states, so a size of 65537 needs two. Appending can move the Block entries,
// so this must not run while threads are in Put.
void StateSet::Reserve(std::uint32_t size) {
  while (static_cast<std::size_t>(blocks_.size()) << kBlockBits < size) {
    constexpr std::size_t kStates = std::size_t{1} << kBlockBits;
    Block& b = blocks_.emplace_back();
    b.words = std::make_unique<unsigned char[]>(kStates * word_bytes_ + sizeof(Word));
    b.parents = std::make_unique<std::uint32_t[]>(kStates);
    b.choices = std::make_unique<std::uint8_t[]>(kStates);
  }
}

void StateSet::Put(std::uint32_t s, const Candidate& c) {
  Block& b = blocks_[s >> kBlockBits];
  unsigned char* at = &b.words[static_cast<std::size_t>(s & kBlockMask) * word_bytes_];
  // Only this state's bytes: its neighbours may be put in at the same time.
  for (unsigned i = 0; i < word_bytes_; ++i) at[i] = static_cast<unsigned char>(c.word >> (8 * i));
  b.parents[s & kBlockMask] = c.parent;
  b.choices[s & kBlockMask] = c.choice;
}

// Each occupied slot's word is read back to recompute its hash, so its state must already be Put.
// The slot values move unchanged, since a tag does not depend on the table's size.
void StateSet::Grow(Shard& shard) const {
  std::vector<std::uint32_t> old(std::max<std::size_t>(16, 2 * shard.slots.size()), 0);
  old.swap(shard.slots);
  const std::uint32_t number_mask = number_bits_ >= 32 ? ~0u : (1u << number_bits_) - 1;
  const std::size_t mask = shard.slots.size() - 1;
  for (const std::uint32_t v : old) {
    if (v == 0) continue;
    std::size_t i = Hash(word((v & number_mask) - 1)) & mask;
    while (shard.slots[i] != 0) i = (i + 1) & mask;
    shard.slots[i] = v;
  }
}

void StateSet::Insert(std::uint32_t s, std::uint64_t hash) {
  Shard& shard = shards_[hash >> (64 - kShardBits)];
  // Grows past three quarters full: 16 slots take 12 states, and the thirteenth doubles them to
  // 32. An empty shard gets its first 16 slots here.
  if (4 * (std::size_t{shard.used} + 1) > 3 * shard.slots.size()) Grow(shard);
  const std::size_t mask = shard.slots.size() - 1;
  std::size_t i = hash & mask;
  while (shard.slots[i] != 0) i = (i + 1) & mask;
  const std::uint32_t tag = number_bits_ >= 32 ? 0 : (static_cast<std::uint32_t>(hash >> 32) & tag_mask_) << number_bits_;
  shard.slots[i] = tag | (s + 1);
  ++shard.used;
}

void StateSet::Add(const std::vector<std::vector<Candidate>>& found, unsigned threads) {
  std::size_t total = 0;
  for (const std::vector<Candidate>& part : found) total += part.size();
  if (total < kSideBySide || threads <= 1) {
    for (const std::vector<Candidate>& part : found) {
      for (const Candidate& c : part) {
        // Each state is inserted before the next candidate is looked up, so this also drops
        // repeats within the batch.
        if (size_ >= most_ || Find(c.word) != kNone) continue;
        Reserve(size_ + 1);
        Put(size_, c);
        Insert(size_, Hash(c.word));
        ++size_;
      }
    }
    return;
  }
  // Side by side, the same numbers: the candidates are sorted by shard,
  // keeping their order; each shard marks the first of each word among its
  // own; the marks, counted in order, give the new states their numbers; and
  // each shard then takes in its new states.
  constexpr std::size_t kShards = std::size_t{1} << kShardBits;
  const auto parts = static_cast<unsigned>(found.size());
  // One row of shard counters per part, so no two threads count in the same element.
  std::vector<std::uint32_t> counts(parts * kShards, 0);
  std::vector<std::uint32_t> rank_of_part(parts + 1, 0);
  for (unsigned p = 0; p < parts; ++p) rank_of_part[p + 1] = rank_of_part[p] + static_cast<std::uint32_t>(found[p].size());
  RunParts(
      parts,
      [&](unsigned p) {
        for (const Candidate& c : found[p]) ++counts[p * kShards + (Hash(c.word) >> (64 - kShardBits))];
      },
      threads);
  std::vector<std::uint32_t> shard_begin(kShards + 1, 0);
  std::vector<std::uint32_t> at(parts * kShards);
  std::uint32_t next = 0;
  for (std::size_t sh = 0; sh < kShards; ++sh) {
    shard_begin[sh] = next;
    for (unsigned p = 0; p < parts; ++p) {
      // If parts 0 and 1 have 3 and 2 candidates for shard 0, they write from 0 and 3, and shard 1
      // begins at 5.
      at[p * kShards + sh] = next;
      next += counts[p * kShards + sh];
    }
  }
  shard_begin[kShards] = next;
  struct Item {
    Word word;
    std::uint32_t rank;  // its place among all candidates
  };
  std::vector<Item> items(total);
  RunParts(
      parts,
      [&](unsigned p) {
        for (std::size_t i = 0; i < found[p].size(); ++i) {
          const Word w = found[p][i].word;
          items[at[p * kShards + (Hash(w) >> (64 - kShardBits))]++] =
              Item{w, rank_of_part[p] + static_cast<std::uint32_t>(i)};
        }
      },
      threads);
  // Bytes rather than vector<bool>, whose packed bits could not be set from several threads at
  // once.
  std::vector<std::uint8_t> first(total, 0);
  RunParts(
      static_cast<unsigned>(kShards),
      [&](unsigned sh) {
        const std::uint32_t begin = shard_begin[sh], end = shard_begin[sh + 1];
        if (begin == end) return;
        std::size_t size = 16;
        while (size < 2 * static_cast<std::size_t>(end - begin)) size *= 2;
        std::vector<std::uint32_t> seen(size, 0);  // item + 1
        // Only the batch's own items are compared, so words already in the set must have been left
        // out by the caller.
        for (std::uint32_t i = begin; i < end; ++i) {
          std::size_t j = Hash(items[i].word) & (size - 1);
          for (; seen[j] != 0 && items[seen[j] - 1].word != items[i].word; j = (j + 1) & (size - 1)) {
          }
          if (seen[j] == 0) {
            seen[j] = i + 1;
            first[items[i].rank] = 1;
          }
        }
      },
      threads);
  std::vector<std::uint32_t> number(total, kNone);
  std::uint32_t added = 0;
  // Stopping at the limit in rank order keeps the earliest new words, as the one-thread path does.
  for (std::size_t r = 0; r < total && size_ + added < most_; ++r) {
    if (first[r]) number[r] = size_ + added++;
  }
  Reserve(size_ + added);
  RunParts(
      static_cast<unsigned>(kShards),
      [&](unsigned sh) {
        for (std::uint32_t i = shard_begin[sh]; i < shard_begin[sh + 1]; ++i) {
          const std::uint32_t r = items[i].rank;
          if (number[r] == kNone) continue;
          // With parts of 3 and 2 candidates the starts are 0, 3, 5, so rank 3 is part 1's first
          // candidate. Empty parts share a start with the next one and are passed over.
          const auto p = static_cast<unsigned>(std::upper_bound(rank_of_part.begin(), rank_of_part.end(), r) -
                                               rank_of_part.begin() - 1);
          // Put comes before Insert because a later Grow of this shard reads the word back.
          Put(number[r], found[p][r - rank_of_part[p]]);
          Insert(number[r], Hash(items[i].word));
        }
      },
      threads);
  size_ += added;
}

std::size_t StateSet::bytes() const {
  // The 5 is a four-byte parent and a one-byte choice per state; whole blocks count, however few
  // states they hold.
  std::size_t n = blocks_.size() * ((std::size_t{1} << kBlockBits) * (word_bytes_ + 5) + sizeof(Word));
  for (const Shard& shard : shards_) n += shard.slots.capacity() * sizeof(std::uint32_t);
  return n;
}

}  // namespace velmora
