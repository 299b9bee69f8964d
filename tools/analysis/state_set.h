#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// Every state an exploration has found, numbered in the order found, each
// with the state it was first reached from and the position taken there;
// and the set of them, cut by hash into parts that are filled side by side.
// A state is a word of which only the low `word_bytes` bytes are kept.
class StateSet {
 public:
  using Word = std::uint64_t;
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // For states of `word_bytes` bytes, at most `most_states` of them.
  StateSet(unsigned word_bytes, std::size_t most_states);
  StateSet(const StateSet&) = delete;
  StateSet& operator=(const StateSet&) = delete;

  std::uint32_t size() const { return size_; }
  // How many more states the set can number.
  std::size_t room() const { return most_ - size_; }
  Word word(std::uint32_t s) const;
  // The state `s` was first reached from (kNone for the first state), and the position taken there.
  std::uint32_t parent(std::uint32_t s) const { return block(s).parents[s & kBlockMask]; }
  std::uint8_t choice(std::uint32_t s) const { return block(s).choices[s & kBlockMask]; }
  // The number of state `w`, or kNone. Any number of threads may look up
  // at once while none adds.
  std::uint32_t Find(Word w) const;
  // Find for each of `words`, into `numbers`: many lookups fetched ahead together.
  void FindMany(const Word* words, std::uint32_t* numbers, std::size_t n) const;

  // A state reached from `parent` by position `choice`, which Find did not know.
  struct Candidate {
    Word word;
    std::uint32_t parent;
    std::uint8_t choice;
  };
  // Numbers the states among `found` that are new, in their order (each
  // part's candidates in order, the parts in order), each by the first
  // candidate with its word; on up to `threads` threads.
  void Add(const std::vector<std::vector<Candidate>>& found, unsigned threads);

  // The memory the set holds.
  std::size_t bytes() const;

 private:
  static constexpr unsigned kBlockBits = 16;
  static constexpr std::uint32_t kBlockMask = (1u << kBlockBits) - 1;
  static constexpr unsigned kShardBits = 8;

  struct Block {
    std::unique_ptr<unsigned char[]> words;  // word_bytes_ each, and a word's room after the last
    std::unique_ptr<std::uint32_t[]> parents;
    std::unique_ptr<std::uint8_t[]> choices;
  };
  // Open addressing over state numbers: a slot holds some bits of its
  // state's hash above the state's number plus one, 0 when free.
  struct Shard {
    std::vector<std::uint32_t> slots;
    std::uint32_t used = 0;
  };

  const Block& block(std::uint32_t s) const { return blocks_[s >> kBlockBits]; }
  void Put(std::uint32_t s, const Candidate& c);
  // Room for states up to `size`, made before they are put in side by side.
  void Reserve(std::uint32_t size);
  // Keeps state `s` in its shard, which only one thread fills at a time.
  void Insert(std::uint32_t s, std::uint64_t hash);
  void Grow(Shard& shard) const;
  static std::uint64_t Hash(Word w);
  // Find of `w`, whose hash is `h`.
  std::uint32_t FindHashed(Word w, std::uint64_t h) const;
  const unsigned char* WordAt(std::uint32_t s) const {
    return &block(s).words[static_cast<std::size_t>(s & kBlockMask) * word_bytes_];
  }

  unsigned word_bytes_;
  Word word_mask_;
  std::size_t most_;
  unsigned number_bits_;  // the low bits of a slot: the state's number plus one
  std::uint32_t tag_mask_;
  std::uint32_t size_ = 0;
  std::vector<Block> blocks_;
  std::vector<Shard> shards_;
};

}  // namespace velmora
