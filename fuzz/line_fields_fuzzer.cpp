// Any bytes as a story file: the lines LineReader hands out, from memory and
// from a file whose first read block ends inside the bytes, must equal a plain
// byte-by-byte reading of the line rules; and for every line the one-pass
// splitter must answer as GetField does for every field a record reads.
#include "engine/get_field.h"
#include "engine/line_reader.h"
#include "engine/move_record.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using velmora::LineReader;

// The line rules, one byte at a time.
std::vector<std::string> PlainLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun and not ended
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1A') break;
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line.push_back(c);
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

// PlainLines(filler + bytes) for a filler of no line end but perhaps a final
// CR, without walking the filler byte by byte.
std::vector<std::string> LinesAfterFiller(const std::string& filler, std::string_view bytes) {
  if (filler.back() == '\r') {
    if (bytes.starts_with('\n')) bytes.remove_prefix(1);
    std::vector<std::string> lines = PlainLines(bytes);
    lines.insert(lines.begin(), filler.substr(0, filler.size() - 1));
    return lines;
  }
  if (bytes.empty() || bytes.starts_with('\x1A')) return {filler};
  std::vector<std::string> lines = PlainLines(bytes);
  lines.front().insert(0, filler);
  return lines;
}

std::vector<std::string> ReadAll(LineReader& reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

void CheckFields(std::string_view line) {
  const velmora::MoveRecord fields(line);
  for (int n = 1; n <= velmora::MoveRecord::kMaxFields; ++n) {
    VELMORA_FUZZ_CHECK(fields.Field(n) == velmora::GetField(line, n));
  }
  VELMORA_FUZZ_CHECK(velmora::FirstField(line) == velmora::GetField(line, 1));
}

// One scratch file for the whole run, rewritten for every input.
const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string pattern = "/tmp/velmora-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    VELMORA_FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(ScratchPath().c_str()); });
    return pattern;
  }();
  return path;
}

void WriteScratch(std::string_view bytes) {
  FILE* out = std::fopen(ScratchPath().c_str(), "wb");
  VELMORA_FUZZ_CHECK(out != nullptr);
  VELMORA_FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  VELMORA_FUZZ_CHECK(std::fclose(out) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = PlainLines(bytes);

  LineReader from_memory(bytes);
  VELMORA_FUZZ_CHECK(ReadAll(from_memory) == expected);
  for (const auto& line : expected) CheckFields(line);

  // For inputs whose first byte is small (a file costs a 256 KiB write), put
  // the bytes after a filler line so that the file's first read block ends at
  // a place the second byte chooses, cutting a line or a CR LF pair in two.
  if (size > 1 && data[0] < 64) {
    const std::size_t cut = data[1] % (size + 1);
    std::string file(LineReader::kBlockSize - cut, 'f');
    if (data[1] % 2 == 1) file.back() = '\r';
    file.append(bytes);
    WriteScratch(file);
    LineReader from_file = LineReader::Open(ScratchPath());
    VELMORA_FUZZ_CHECK(ReadAll(from_file) == LinesAfterFiller(file.substr(0, file.size() - size), bytes));
  }
  return 0;
}
