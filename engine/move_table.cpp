#include "engine/move_table.h"

#include "engine/move_record.h"
#include "engine/run_parts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';

// Below this much of the table a part is not worth a thread.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;

// The first CR or Ctrl-Z in [p, end), or end: where the line at `p` ends,
// found in the one pass over the bytes that cuts them.
const char* LineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, z))));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  while (p != end && *p != kCr && *p != kCtrlZ) ++p;
  return p;
}

// The lines of one part of the table, and the Ctrl-Z that ended it early.
struct PartLines {
  std::vector<std::string_view> lines;
  std::vector<std::uint64_t> words;
  const char* ctrl_z = nullptr;
};

// Cuts [p, stop) into lines; `stop` is a line's start or the table's end.
// A Ctrl-Z ends the part: text before it on its line is the part's last line.
void CutPart(const char* p, const char* stop, const char* end, PartLines& part) {
  part.lines.reserve(static_cast<std::size_t>(stop - p) / 128 + 1);
  part.words.reserve(part.lines.capacity());
  while (p < stop) {
    const char* line_end = LineEnd(p, end);
    const bool ctrl_z = line_end != end && *line_end == kCtrlZ;
    if (!ctrl_z || line_end != p) {
      const std::string_view line(p, static_cast<std::size_t>(line_end - p));
      part.lines.push_back(line);
      part.words.push_back(WordOf(FirstField(line), end));
    }
    if (ctrl_z) {
      part.ctrl_z = line_end;
      return;
    }
    if (line_end == end) return;
    p = line_end + 1;
    if (p != end && *p == kLf) ++p;
  }
}

}  // namespace

MoveTable::MoveTable(std::string_view bytes, unsigned parts)
    : bytes_(bytes), end_(bytes.data() + bytes.size()), threads_(PartsFor(bytes.size(), kPartBytes)) {
  if (parts == 0) parts = threads_;
  std::vector<std::uint64_t> words;
  CutLines(parts, words);
  IndexIds(words, parts);
}

std::string_view MoveTable::id(std::uint32_t n) const { return FirstField(lines_[n]); }

// Cuts the lines, and finds the first Ctrl-Z, in parts that each begin just
// after a line end, so that every part cuts them as one pass from the top
// would; each line's id is turned into its word on the way. A part that
// meets a Ctrl-Z ends the table there, and the parts after it are dropped.
void MoveTable::CutLines(unsigned parts, std::vector<std::uint64_t>& words) {
  const char* const begin = bytes_.data();
  const char* const end = end_;
  const std::size_t size = bytes_.size();
  std::vector<const char*> starts{begin};
  for (unsigned i = 1; i < parts; ++i) {
    const char* p = std::max(begin + size / parts * i, starts.back());
    const void* cr = p == end ? nullptr : std::memchr(p, kCr, static_cast<std::size_t>(end - p));
    p = cr ? static_cast<const char*>(cr) + 1 : end;
    if (p != end && *p == kLf) ++p;
    starts.push_back(p);
  }
  starts.push_back(end);
  std::vector<PartLines> cut(parts);
  RunParts(parts, [&](unsigned i) { CutPart(starts[i], starts[i + 1], end, cut[i]); }, threads_);

  unsigned kept = 0;
  while (kept < parts && cut[kept].ctrl_z == nullptr) ++kept;
  if (kept < parts) {
    ctrl_z_ = static_cast<std::size_t>(cut[kept].ctrl_z - begin);
    unread_ = size - ctrl_z_ - 1;
    bytes_ = bytes_.substr(0, ctrl_z_);
    ++kept;
  }
  std::vector<std::size_t> offset(kept + 1, 0);
  for (unsigned i = 0; i < kept; ++i) offset[i + 1] = offset[i] + cut[i].lines.size();
  if (offset[kept] >= kNone) throw std::length_error("a move table has too many lines to index");
  lines_.resize(offset[kept]);
  words.resize(offset[kept]);
  RunParts(kept, [&](unsigned i) {
    std::copy(cut[i].lines.begin(), cut[i].lines.end(), lines_.begin() + static_cast<std::ptrdiff_t>(offset[i]));
    std::copy(cut[i].words.begin(), cut[i].words.end(), words.begin() + static_cast<std::ptrdiff_t>(offset[i]));
    cut[i] = PartLines();
  }, threads_);
}

void MoveTable::IndexIds(const std::vector<std::uint64_t>& words, unsigned parts) {
  const std::size_t n = lines_.size();
  bits_ = 4;
  while ((std::size_t{1} << bits_) < 2 * n) ++bits_;
  const std::size_t slots = std::size_t{1} << bits_;
  slots_ = BigArray<Slot>(slots);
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
  std::memset(static_cast<void*>(slots_.data()), 0, slots * sizeof(Slot));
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
        Slot& slot = slots_[i];
        if (slot.word == 0) {
          slot = Slot{word, n, n};
          ++new_ids;
          if (++used[region] * 4 > region_size * 3) {
            overfull[t] = 1;
            return;
          }
          break;
        }
        if (slot.word == word && (WordIsExact(word) || id(slot.first) == id(n))) {
          first_[n] = slot.first;
          next_[slot.last] = n + 1;
          slot.last = last_[slot.first] = n;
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

std::size_t MoveTable::SlotOf(const Key& key) const {
  for (std::size_t i = Home(key.word);; i = Next(i)) {
    const Slot& slot = slots_[i];
    if (slot.word == 0 || (slot.word == key.word && (WordIsExact(slot.word) || id(slot.first) == key.id))) return i;
  }
}

MoveTable::Move MoveTable::FindMove(const Key& key) const {
  const Slot& slot = slots_[SlotOf(key)];
  return slot.word == 0 ? Move{kNone, kNone} : Move{slot.first, slot.last};
}

bool MoveTable::Contains(const Key& key) const { return slots_[SlotOf(key)].word != 0; }

}  // namespace velmora
