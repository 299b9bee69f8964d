/*
 * Checks how LineReader cuts bytes into lines, whether they come from memory or from a file. Each
 * case goes through ReadBoth, which reads the same bytes four ways, whole lines and joined pieces
 * from either source, and hands back one result for the test to compare with the expected lines.
 * The cases cover the line-end rules, lines longer than a block, and many short lines spread over
 * several blocks.
 */
#include "engine/line_reader.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Lines = std::vector<std::string>;

Lines ReadAll(LineReader reader) {
  Lines lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

// The lines NextPiece gives, its pieces joined; from a file, no piece is longer than a block.
Lines ReadPieces(LineReader reader, bool from_file) {
  Lines lines;
  std::string_view piece;
  // True after a piece whose line goes on in the next one, so a new entry starts only once the
  // previous piece has closed its line.
  bool more = false;
  bool in_line = false;
  while (reader.NextPiece(piece, more)) {
    EXPECT_TRUE(!from_file || piece.size() <= LineReader::kBlockSize) << piece.size() << " bytes";
    if (!in_line) lines.emplace_back();
    lines.back().append(piece);
    in_line = more;
  }
  EXPECT_FALSE(in_line) << "the input ended inside a line";
  return lines;
}

// Reads `bytes` from memory and from a file, whole and in pieces, which must agree.
Lines ReadBoth(const std::string& bytes) {
  Lines from_memory = ReadAll(LineReader(bytes));
  testing::TempStory story;
  story.WriteMoves(bytes);
  const std::string path = (story.root() / "text/move/mo_000.txt").string();
  Lines from_file = ReadAll(LineReader::Open(path));
  EXPECT_EQ(from_memory, from_file);
  EXPECT_EQ(ReadPieces(LineReader(bytes), false), from_file);
  // Reading uses a reader up, so each pass opens its own; the story's folder has to outlive them
  // all.
  EXPECT_EQ(ReadPieces(LineReader::Open(path), true), from_file);
  return from_file;
}

struct LineCase {
  std::string bytes;
  Lines lines;
};

TEST(LineReader, LineRules) {
  // A CR ends a line and takes one directly following LF with it, while an LF elsewhere is
  // content. So "x\r\r\n" gives "x", then an empty line closed by the second CR and its LF. Ctrl-Z
  // ends the input, and adds no line when it stands at a line's start.
  const std::vector<LineCase> cases = {
      {"", {}},
      {"x\r\ny\r\n", {"x", "y"}},
      {"x\ry", {"x", "y"}},
      {"x\r\ry", {"x", "", "y"}},
      {"x\r\n\r\ny", {"x", "", "y"}},
      {"x\n\ny\n", {"x\n\ny\n"}},
      {"\n", {"\n"}},
      {"x\r\n\ny", {"x", "\ny"}},
      {"x\r\r\n", {"x", ""}},
      {"last", {"last"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\x1A" "b\r\n", {"a"}},
      {"a\r\n\x1A" "b\r\n", {"a"}},
      {"\x1A", {}},
      {"a\r\x1A", {"a"}},
      {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
      {"\xEF\xBB\xBF" "000,x\r\n", {"\xEF\xBB\xBF" "000,x"}},
      {"\x82\xA0\x82\xA2\r\n", {"\x82\xA0\x82\xA2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBoth(c.bytes), c.lines) << "bytes '" << c.bytes << "'";
}

// Lines that cross the reader's blocks, and a CR LF cut between two blocks.
TEST(LineReader, BlockBoundaries) {
  // With block - 1 letters the CR is the block's last byte, and what follows it starts the next
  // block.
  const std::size_t block = LineReader::kBlockSize;
  const std::vector<LineCase> cases = {
      {std::string(block - 1, 'a') + "\r\nb", {std::string(block - 1, 'a'), "b"}},
      {std::string(block - 1, 'a') + "\r\rb", {std::string(block - 1, 'a'), "", "b"}},
      {std::string(block - 1, 'a') + "\r", {std::string(block - 1, 'a')}},
      {std::string(block, 'a') + "\r\nb", {std::string(block, 'a'), "b"}},
      {std::string(block - 1, 'a') + "\r\n" + std::string(block, 'b'), {std::string(block - 1, 'a'), std::string(block, 'b')}},
      {"x\r\n" + std::string(3 * block + 7, 'y') + "\r\nz", {"x", std::string(3 * block + 7, 'y'), "z"}},
      {std::string(block, 'a') + "\x1A" "b", {std::string(block, 'a')}},
      {std::string(2 * block, 'a'), {std::string(2 * block, 'a')}},
  };
  for (const auto& c : cases) {
    const Lines lines = ReadBoth(c.bytes);
    // Stops here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << "case of " << c.bytes.size() << " bytes";
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
  }
}

TEST(LineReader, ManyShortLinesAcrossBlocks) {
  std::string bytes;
  Lines expected;
  for (int i = 0; bytes.size() < 3 * LineReader::kBlockSize; ++i) {
    expected.push_back(std::to_string(i) + ",\x82\xA0");
    // Mixing one-byte and two-byte line ends shifts where lines fall against the block edges.
    bytes += expected.back() + (i % 3 == 0 ? "\r" : "\r\n");
  }
  EXPECT_EQ(ReadBoth(bytes), expected);
}

}  // namespace
}  // namespace velmora
