#include "engine/move_table.h"

#include "engine/move_record.h"
#include "engine/run_parts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmora {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';

// Below this much of the table a part is not worth a thread.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;

// The line that starts at `p`, in a table that ends at `end`, and where the
// next one starts: a CR ends it and takes one LF after it along.
const char* CutLine(const char* p, const char* end, std::string_view& line) {
  const void* found = std::memchr(p, kCr, static_cast<std::size_t>(end - p));
  const char* cr = found ? static_cast<const char*>(found) : end;
  line = std::string_view(p, static_cast<std::size_t>(cr - p));
  if (cr == end) return end;
  const char* next = cr + 1;
  if (next != end && *next == kLf) ++next;
  return next;
}

}  // namespace

MoveTable::MoveTable(std::string_view bytes, unsigned parts)
    : bytes_(bytes), end_(bytes.data() + bytes.size()), threads_(PartsFor(bytes.size(), kPartBytes)) {
  if (parts == 0) parts = threads_;
  // Ctrl-Z ends what the reader reads: the first one, in the first part that has one.
  std::vector<std::size_t> z(parts, kNoCtrlZ);
  RunParts(parts, [&](unsigned i) {
    const std::size_t from = bytes.size() / parts * i;
    const std::size_t to = i + 1 == parts ? bytes.size() : bytes.size() / parts * (i + 1);
    if (to == from) return;
    if (const void* found = std::memchr(bytes.data() + from, kCtrlZ, to - from))
      z[i] = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
  }, threads_);
  const auto first_z = std::find_if(z.begin(), z.end(), [](std::size_t at) { return at != kNoCtrlZ; });
  if (first_z != z.end()) {
    ctrl_z_ = *first_z;
    unread_ = bytes.size() - ctrl_z_ - 1;
    bytes_ = bytes.substr(0, ctrl_z_);
  }
  std::vector<std::uint64_t> words;
  CutLines(bytes_.data() + bytes_.size(), parts, words);
  IndexIds(words, parts);
}

std::string_view MoveTable::id(std::uint32_t n) const { return FirstField(lines_[n]); }

// Cuts the lines in parts that each begin just after a line end, so that
// every part cuts them as one pass from the top would; each line's id is
// turned into its word on the way.
void MoveTable::CutLines(const char* end, unsigned parts, std::vector<std::uint64_t>& words) {
  const char* const begin = bytes_.data();
  const auto size = static_cast<std::size_t>(end - begin);
  std::vector<const char*> starts{begin};
  for (unsigned i = 1; i < parts; ++i) {
    const char* p = std::max(begin + size / parts * i, starts.back());
    const void* cr = p == end ? nullptr : std::memchr(p, kCr, static_cast<std::size_t>(end - p));
    p = cr ? static_cast<const char*>(cr) + 1 : end;
    if (p != end && *p == kLf) ++p;
    starts.push_back(p);
  }
  starts.push_back(end);
  // Count first, so that every part writes its lines in place.
  std::vector<std::size_t> offset(parts + 1, 0);
  RunParts(parts, [&](unsigned i) {
    std::size_t count = 0;
    std::string_view line;
    for (const char* p = starts[i]; p < starts[i + 1]; ++count) p = CutLine(p, end, line);
    offset[i + 1] = count;
  }, threads_);
  for (unsigned i = 0; i < parts; ++i) offset[i + 1] += offset[i];
  if (offset[parts] >= kNone) throw std::length_error("a move table has too many lines to index");
  lines_.resize(offset[parts]);
  words.resize(offset[parts]);
  RunParts(parts, [&](unsigned i) {
    std::size_t n = offset[i];
    for (const char* p = starts[i]; p < starts[i + 1]; ++n) {
      p = CutLine(p, end, lines_[n]);
      words[n] = WordOf(FirstField(lines_[n]), end_);
    }
  }, threads_);
}

void MoveTable::IndexIds(const std::vector<std::uint64_t>& words, unsigned parts) {
  const std::size_t n = lines_.size();
  bits_ = 4;
  while ((std::size_t{1} << bits_) < 2 * n) ++bits_;
  const std::size_t slots = std::size_t{1} << bits_;
  words_ = BigArray<std::uint64_t>(slots);
  firsts_ = BigArray<std::uint32_t>(slots);
  first_ = BigArray<std::uint32_t>(n);
  last_ = BigArray<std::uint32_t>(n);
  next_ = BigArray<std::uint32_t>(n);
  // Most ids have one record, which is its own first and last: only the
  // records of ids seen before are written while the slots fill, so the
  // threads that fill them seldom write near each other.
  const auto own_moves = [&](unsigned part_count) {
    RunParts(part_count, [&](unsigned i) {
      for (std::size_t k = n * i / part_count; k < n * (i + 1) / part_count; ++k) {
        first_[k] = last_[k] = static_cast<std::uint32_t>(k);
      }
    }, threads_);
  };
  own_moves(parts);
  // Each of 64 regions of the slots keeps its probes inside it, so that the
  // regions fill side by side; one too full is filled again as one region.
  const unsigned region_bits = parts > 1 && bits_ >= 16 ? 6 : 0;
  if (FillSlots(words, region_bits, parts)) return;
  std::memset(static_cast<void*>(words_.data()), 0, slots * sizeof(std::uint64_t));
  std::memset(static_cast<void*>(next_.data()), 0, n * sizeof(std::uint32_t));
  own_moves(1);
  FillSlots(words, 0, 1);
}

// Every thread reads every line's word in table order and takes those whose
// home is in its regions, so each id's records are chained in table order
// and all writes for one id come from one thread.
bool MoveTable::FillSlots(const std::vector<std::uint64_t>& words, unsigned region_bits, unsigned threads) {
  const unsigned regions = 1u << region_bits;
  const std::size_t region_size = std::size_t{1} << (bits_ - region_bits);
  region_mask_ = region_size - 1;
  threads = std::min(threads, regions);
  std::vector<char> overfull(threads, 0);
  std::vector<std::uint32_t> moves(threads, 0);
  // Which thread fills each region: looked up, since a division per line per thread costs more.
  std::vector<unsigned> owner(regions);
  for (unsigned r = 0; r < regions; ++r) owner[r] = r % threads;
  RunParts(threads, [&](unsigned t) {
    std::vector<std::size_t> used(regions, 0);
    // Counted here and stored once: the threads' counters share a cache line.
    std::uint32_t new_ids = 0;
    for (std::uint32_t n = 0; n < words.size(); ++n) {
      const std::uint64_t word = words[n];
      const std::size_t home = Home(word);
      const std::size_t region = home >> (bits_ - region_bits);
      if (owner[region] != t) continue;
      for (std::size_t i = home;; i = Next(i)) {
        if (words_[i] == 0) {
          words_[i] = word;
          firsts_[i] = n;
          ++new_ids;
          if (++used[region] * 4 > region_size * 3) {
            overfull[t] = 1;
            return;
          }
          break;
        }
        if (words_[i] == word && (WordIsExact(word) || id(firsts_[i]) == id(n))) {
          const std::uint32_t first = firsts_[i];
          first_[n] = first;
          next_[last_[first]] = n + 1;
          last_[first] = n;
          break;
        }
      }
    }
    moves[t] = new_ids;
  }, threads_);
  move_count_ = 0;
  for (const std::uint32_t m : moves) move_count_ += m;
  return std::find(overfull.begin(), overfull.end(), 1) == overfull.end();
}

MoveTable::Key MoveTable::KeyOf(std::string_view id) { return Key{id, WordOf(id)}; }

MoveTable::Key MoveTable::KeyIn(std::string_view id) const {
  const auto at = reinterpret_cast<std::uintptr_t>(id.data());
  const bool inside =
      at >= reinterpret_cast<std::uintptr_t>(bytes_.data()) && at <= reinterpret_cast<std::uintptr_t>(end_);
  return Key{id, inside ? WordOf(id, end_) : WordOf(id)};
}

std::size_t MoveTable::Slot(const Key& key) const {
  for (std::size_t i = Home(key.word);; i = Next(i)) {
    const std::uint64_t w = words_[i];
    if (w == 0 || (w == key.word && (WordIsExact(w) || id(firsts_[i]) == key.id))) return i;
  }
}

std::uint32_t MoveTable::Find(const Key& key) const {
  const std::size_t i = Slot(key);
  return words_[i] == 0 ? kNone : firsts_[i];
}

bool MoveTable::Contains(const Key& key) const { return words_[Slot(key)] != 0; }

}  // namespace velmora
