// Any bytes as a move table: the index, built in one part or several, must
// hold exactly the lines LineReader hands out, each line's id as GetField
// reads it, and for each id its first and last record and the chain of the
// records in between, as a plain reading of the lines gives them. Built
// from enough lines that its slots fill region by region, it must be the
// same table as when built in one part.
#include "engine/get_field.h"
#include "engine/line_reader.h"
#include "engine/move_table.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::MoveTable;

void CheckAgainstReader(std::string_view bytes, unsigned parts) {
  // Copies: the reader's last line may live in its own buffer.
  std::vector<std::string> lines;
  velmora::LineReader reader(bytes);
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  const MoveTable table(bytes, parts);
  VELMORA_FUZZ_CHECK(table.size() == lines.size());

  std::map<std::string, std::vector<std::uint32_t>> records;  // per id, its lines in order
  for (std::uint32_t n = 0; n < lines.size(); ++n) {
    VELMORA_FUZZ_CHECK(table.line(n) == lines[n]);
    const std::string id = velmora::GetField(lines[n], 1);
    VELMORA_FUZZ_CHECK(table.id(n) == id);
    VELMORA_FUZZ_CHECK(table.KeyIn(table.id(n)).word == MoveTable::KeyOf(id).word);
    records[id].push_back(n);
  }
  VELMORA_FUZZ_CHECK(table.move_count() == records.size());
  for (const auto& [id, at] : records) {
    VELMORA_FUZZ_CHECK(table.Find(id) == at.front());
    for (std::size_t k = 0; k < at.size(); ++k) {
      const MoveTable::Move move = table.MoveOf(at[k]);
      VELMORA_FUZZ_CHECK(move.first == at.front() && move.last == at.back());
      VELMORA_FUZZ_CHECK(table.NextRecord(at[k]) == (k + 1 < at.size() ? at[k + 1] : MoveTable::kNone));
    }
    // No field holds a comma, so no record has such an id.
    VELMORA_FUZZ_CHECK(table.Find(id + ",") == MoveTable::kNone);
  }
  std::uint32_t moves = 0;
  std::uint32_t previous = 0;
  table.ForEachMove([&](MoveTable::Move move) {
    VELMORA_FUZZ_CHECK(moves == 0 || move.first > previous);
    VELMORA_FUZZ_CHECK(table.MoveOf(move.first).last == move.last && records.contains(std::string(table.id(move.first))));
    previous = move.first;
    ++moves;
  });
  VELMORA_FUZZ_CHECK(moves == records.size());

  const void* z = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\x1A', bytes.size());
  const std::size_t at = z ? static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data()) : MoveTable::kNoCtrlZ;
  VELMORA_FUZZ_CHECK(table.ctrl_z() == at);
  VELMORA_FUZZ_CHECK(table.bytes() == bytes.substr(0, z ? at : bytes.size()));
}

// The same table, line for line and move for move.
void CheckSame(const MoveTable& one, const MoveTable& other) {
  VELMORA_FUZZ_CHECK(one.size() == other.size() && one.move_count() == other.move_count());
  for (std::uint32_t n = 0; n < one.size(); ++n) {
    VELMORA_FUZZ_CHECK(one.line(n) == other.line(n));
    VELMORA_FUZZ_CHECK(one.MoveOf(n).first == other.MoveOf(n).first && one.MoveOf(n).last == other.MoveOf(n).last);
    VELMORA_FUZZ_CHECK(one.NextRecord(n) == other.NextRecord(n));
    VELMORA_FUZZ_CHECK(other.Find(one.id(n)) == one.MoveOf(n).first);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Parts cut where the bytes fall, so several counts move the cuts about.
  for (const unsigned parts : {1u, 2u, 3u, 7u}) CheckAgainstReader(bytes, parts);

  // An input that starts with "#many" also becomes a table of many copies of
  // its lines, each copy's ids made new by a number in front of every other
  // one, so that ids repeat and differ across the slots' regions. It costs a
  // hundred small inputs, so only inputs that ask for it pay.
  if (!bytes.starts_with("#many") || size > 512 || bytes.find('\x1A') != std::string_view::npos) return 0;
  std::string big;
  std::size_t lines = 0;
  for (std::size_t copy = 0; lines < 16400; ++copy) {
    velmora::LineReader reader(bytes);
    std::size_t k = 0;
    for (std::string_view line; reader.Next(line); ++k, ++lines) {
      if (k % 2 == 0) big += std::to_string(copy % 5000);
      big.append(line).append("\r\n");
    }
    if (k == 0) return 0;
  }
  CheckSame(MoveTable(big, 1), MoveTable(big, 4));
  return 0;
}
