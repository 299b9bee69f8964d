#pragma once

#include "engine/big_array.h"
#include "engine/text_word.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {

// Starts bringing `p`'s cache line in. GCC counts __builtin_prefetch as
// having no effect and drops a small function that only prefetches, as
// MoveTable::Prefetch is, so on x86 the instruction is written out.
inline void FetchAhead(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// A move table held in memory, cut into lines and indexed by move id once,
// then only read (from any number of threads at once). The lines are exactly
// those LineReader gives for the same bytes, as views into them: the bytes
// must outlive the table. Lines are numbered from 0; a move, meaning every
// record of one move id, is named by the line of its first record.
class MoveTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // The records of one move id.
  struct Move {
    std::uint32_t first;  // the first record
    std::uint32_t last;   // the last record: the one the reader ends up showing
  };

  // A lookup prepared ahead, so that many can be fetched before any is read.
  struct Key {
    std::string_view id;
    std::uint64_t word;
  };

  // Cuts and indexes `bytes` in `parts` parts side by side (0: as many as the
  // size and the machine's cores make worth it). Any number of parts gives
  // the same table.
  explicit MoveTable(std::string_view bytes, unsigned parts = 0);

  MoveTable(MoveTable&&) noexcept = default;
  MoveTable& operator=(MoveTable&&) noexcept = default;
  MoveTable(const MoveTable&) = delete;
  MoveTable& operator=(const MoveTable&) = delete;

  // The bytes the reader reads: all of them up to the first Ctrl-Z.
  std::string_view bytes() const { return bytes_; }
  // The first Ctrl-Z's offset in the bytes given, or kNoCtrlZ.
  static constexpr std::size_t kNoCtrlZ = static_cast<std::size_t>(-1);
  std::size_t ctrl_z() const { return ctrl_z_; }
  // How many bytes follow the first Ctrl-Z: the reader never reads them.
  std::size_t unread() const { return unread_; }

  std::uint32_t size() const { return static_cast<std::uint32_t>(lines_.size()); }
  std::string_view line(std::uint32_t n) const { return lines_[n]; }
  // Field 1 of line n: its move id.
  std::string_view id(std::uint32_t n) const;

  // The move whose record line n is.
  Move MoveOf(std::uint32_t n) const { return MoveAt(first_[n]); }
  // The move whose first record is line `first`.
  Move MoveAt(std::uint32_t first) const { return {first, last_[first]}; }
  // The next line with the id of line n, or kNone when n is its move's last
  // record. A record with a next one is superseded by it.
  std::uint32_t NextRecord(std::uint32_t n) const { return next_[n] - 1; }
  // How many distinct move ids have a record.
  std::uint32_t move_count() const { return move_count_; }
  // Calls visit(move) for every move, in the order of their first records.
  template <typename Visit>
  void ForEachMove(Visit&& visit) const {
    for (std::uint32_t n = 0; n < size(); ++n) {
      if (first_[n] == n) visit(MoveAt(n));
    }
  }

  // The first record of `id`, or kNone when no record has it.
  std::uint32_t Find(std::string_view id) const { return Find(KeyOf(id)); }
  std::uint32_t Find(const Key& key) const { return FindMove(key).first; }
  // The move of `id`, found in one look; both lines are kNone when no record has it.
  Move FindMove(std::string_view id) const { return FindMove(KeyOf(id)); }
  Move FindMove(const Key& key) const;
  // Whether some record has the key's id; cheaper than Find.
  bool Contains(const Key& key) const;
  static Key KeyOf(std::string_view id);
  // KeyOf(id), quicker for an id that lies in the table's bytes, such as a
  // field of one of its lines (but not the missing-field mark).
  Key KeyIn(std::string_view id) const {
    const auto at = reinterpret_cast<std::uintptr_t>(id.data());
    const bool inside =
        at >= reinterpret_cast<std::uintptr_t>(bytes_.data()) && at <= reinterpret_cast<std::uintptr_t>(end_);
    return Key{id, inside ? WordOf(id, end_) : WordOf(id)};
  }
  // Starts fetching the key's slot, to be looked up a little later.
  void Prefetch(const Key& key) const { FetchAhead(&slots_[Home(key.word)]); }

 private:
  void CutLines(unsigned parts, std::vector<std::uint64_t>& words);
  void IndexIds(const std::vector<std::uint64_t>& words, unsigned parts);
  bool FillSlots(const std::vector<std::uint64_t>& words, unsigned region_bits, unsigned threads);

  std::size_t Home(std::uint64_t word) const { return static_cast<std::size_t>(MixWord(word) >> (64 - bits_)); }
  std::size_t Next(std::size_t i) const { return (i & ~region_mask_) | ((i + 1) & region_mask_); }
  // The slot of the key's id, or the free slot where it would go.
  std::size_t SlotOf(const Key& key) const;

  std::string_view bytes_;
  const char* end_ = nullptr;  // the end of the bytes given, Ctrl-Z and all
  std::size_t ctrl_z_ = kNoCtrlZ;
  std::size_t unread_ = 0;
  unsigned threads_ = 1;  // how many threads the table's size is worth, whatever the parts
  std::vector<std::string_view> lines_;
  // Per line: the line of its move's first record; at a first record, the
  // line of the last (as its slot has it, for lookups by line); the next
  // record with its id + 1, or 0.
  BigArray<std::uint32_t> first_, last_, next_;
  std::uint32_t move_count_ = 0;
  // The ids by open addressing: each slot holds an id's word (0 for a free
  // slot) and its move, so that one look finds both.
  struct Slot {
    std::uint64_t word;
    std::uint32_t first;
    std::uint32_t last;
  };
  BigArray<Slot> slots_;
  unsigned bits_ = 0;
  std::size_t region_mask_ = 0;
};

}  // namespace velmora
