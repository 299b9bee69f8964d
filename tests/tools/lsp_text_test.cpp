// The language server's own pieces: framing, the editor's positions over
// CP932 bytes, and the story files a URI names.
#include "engine/story_paths.h"
#include "tools/lsp/json_rpc.h"
#include "tools/lsp/story_files.h"
#include "tools/lsp/text_document.h"

#include "display/display_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::lsp {
namespace {

std::vector<std::string> Frames(FrameReader& reader) {
  std::vector<std::string> out;
  while (auto frame = reader.Next()) out.push_back(frame->error.empty() ? frame->body : "error: " + frame->error);
  return out;
}

TEST(FrameReader, CutsBodiesAndRecoversAfterBadHeaders) {
  struct Case {
    std::string bytes;
    std::vector<std::string> frames;
  };
  const std::vector<Case> cases = {
      {"Content-Length: 2\r\n\r\n{}", {"{}"}},
      {"content-length:3\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1]", {"[1]"}},
      {"Content-Length: 2\r\n\r\n{}Content-Length: 1\r\n\r\n1", {"{}", "1"}},
      {"Content-Length: x\r\n\r\n{}Content-Length: 1\r\n\r\n1", {"error: a Content-Length that is not a number", "1"}},
      {"Content-Type: a\r\n\r\n{}Content-Length: 1\r\n\r\n1", {"error: a header without Content-Length", "1"}},
      {"junk\r\n\r\nContent-Length: 1\r\n\r\n1", {"error: a header line without ':'", "1"}},
      {"Content-Length: 99999999999999999999\r\n\r\n{}Content-Length: 1\r\n\r\n2",
       {"error: a Content-Length that is not a number", "2"}},
      {"Content-Length: 1000\r\n\r\n{}Content-Length: 1\r\n\r\n3",
       {"error: a message of 1000 bytes, more than the 100 the server takes", "3"}},
      {"Content-Length: 5\r\n\r\n{}", {}},  // the rest of the body has not come
      {"Content-Length: 0\r\n\r\n", {""}},
  };
  for (const Case& c : cases) {
    FrameReader reader(100);
    reader.Append(c.bytes);
    EXPECT_EQ(Frames(reader), c.frames) << c.bytes;
  }
}

TEST(FrameReader, TakesBytesAsTheyComeAndBoundsHeaders) {
  FrameReader reader(1000);
  const std::string stream = "Content-Length: 7\r\n\r\n[1,2,3]Content-Length: 2\r\n\r\n{}";
  std::vector<std::string> got;
  for (const char c : stream) {
    reader.Append(std::string_view(&c, 1));
    for (const std::string& f : Frames(reader)) got.push_back(f);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"[1,2,3]", "{}"}));
  EXPECT_FALSE(reader.pending());
  reader.Append("Content-Length: 3\r\n\r\n{");
  EXPECT_TRUE(Frames(reader).empty());
  EXPECT_TRUE(reader.pending());
  // After a bad header, bytes that come later are skipped up to the next header too.
  FrameReader skipping(1000);
  skipping.Append("Content-Length: x\r\n\r\n");
  EXPECT_EQ(Frames(skipping), (std::vector<std::string>{"error: a Content-Length that is not a number"}));
  skipping.Append("junk Content-Le");
  EXPECT_TRUE(Frames(skipping).empty());
  EXPECT_FALSE(skipping.pending());
  skipping.Append("ngth: 1\r\n\r\n1");
  EXPECT_EQ(Frames(skipping), (std::vector<std::string>{"1"}));
  // A header that never ends is given up once it is longer than any client's.
  FrameReader endless(1000);
  endless.Append(std::string(FrameReader::kMaxHeader + 10, 'x'));
  EXPECT_EQ(Frames(endless), (std::vector<std::string>{"error: a header longer than 8192 bytes"}));
}

// A header that names its length twice is answered as an error and its
// frame dropped whole; the message after it comes out as it was sent.
TEST(FrameReader, TwoContentLengthsDropTheFrame) {
  const std::string next = Framed("{\"id\":2}");
  const std::string two = "error: a header with two Content-Length fields";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> frames;
  };
  const std::vector<Case> cases = {
      {"the same length twice", "Content-Length: 8\r\ncontent-length: 8\r\n\r\n{\"id\":1}" + next, {two, "{\"id\":2}"}},
      {"a longer second length",
       "Content-Length: 8\r\nContent-Length: 30\r\n\r\n{\"id\":1}" + next,
       {two, "{\"id\":2}"}},
      {"a shorter second length",
       "Content-Length: 8\r\nContent-Length: 2\r\n\r\n{\"id\":1}" + next,
       {two, "{\"id\":2}"}},
      {"one length is one frame", Framed("{\"id\":1}") + next, {"{\"id\":1}", "{\"id\":2}"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{7}}) {
      FrameReader reader(1000);
      std::vector<std::string> got;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        reader.Append(std::string_view(c.bytes).substr(at, piece));
        for (const std::string& f : Frames(reader)) got.push_back(f);
      }
      EXPECT_EQ(got, c.frames) << c.name << ", in pieces of " << piece;
      EXPECT_FALSE(reader.pending()) << c.name;
    }
  }
}

TextDocument Doc(std::string_view utf8, Units units = Units::kUtf16) { return TextDocument(EncodeCp932(utf8), units); }

TEST(TextDocument, PositionsCountTheEditorsUnits) {
  // Lines split at CR LF, lone CR and lone LF, as editors split them.
  const TextDocument doc =
      Doc("a\xE3\x81\x82"
          "b\r\nx\ry\n\xF0\x9F\x98\x80z");
  const TextDocument utf8 =
      Doc("a\xE3\x81\x82"
          "b\r\nx\ry\n\xF0\x9F\x98\x80z",
          Units::kUtf8);
  EXPECT_EQ(doc.bytes(),
            "a\x82\xA0"
            "b\r\nx\ry\n?z");
  EXPECT_EQ(doc.line_count(), 4u);
  struct Case {
    std::size_t offset;
    Position utf16, utf8;
  };
  const std::vector<Case> cases = {
      {0, {0, 0}, {0, 0}},
      {1, {0, 1}, {0, 1}},
      {3, {0, 2}, {0, 4}},
      {4, {0, 3}, {0, 5}},
      {6, {1, 0}, {1, 0}},
      {8, {2, 0}, {2, 0}},
      {10, {3, 0}, {3, 0}},
      // The emoji stands as one '?' byte, but is two UTF-16 units and four UTF-8 ones.
      {11, {3, 2}, {3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.PositionOf(c.offset), c.utf16) << c.offset;
    EXPECT_EQ(doc.OffsetOf(c.utf16), c.offset) << c.offset;
    EXPECT_EQ(utf8.PositionOf(c.offset), c.utf8) << c.offset;
    EXPECT_EQ(utf8.OffsetOf(c.utf8), c.offset) << c.offset;
  }
  // Inside a line end is the line's end; past a line's end, or the last line, is clamped.
  EXPECT_EQ(doc.PositionOf(5), (Position{0, 3}));
  EXPECT_EQ(doc.OffsetOf({0, 99}), 4u);
  EXPECT_EQ(doc.OffsetOf({9, 0}), doc.bytes().size());
  // Inside a character is its start.
  EXPECT_EQ(utf8.OffsetOf({0, 2}), 1u);
}

// A story indexing the bytes in place keeps them as they were when the
// editor's text changes; bytes nobody else holds are edited where they are.
TEST(TextDocument, AnEditLeavesSharedBytesToTheirReader) {
  TextDocument doc(EncodeCp932("000,a\r\n"), Units::kUtf16);
  const std::shared_ptr<const std::string> shared = doc.shared_bytes();
  doc.Replace(0, 3, "001");
  EXPECT_EQ(*shared, "000,a\r\n");
  EXPECT_EQ(doc.bytes(), "001,a\r\n");
  const char* at = doc.bytes().data();
  doc.Replace(4, 5, "b");
  EXPECT_EQ(doc.bytes(), "001,b\r\n");
  EXPECT_EQ(doc.bytes().data(), at);
}

// Typing into a large table, its bytes shared with a story or not, keeps
// room for the table and a little more, not for two tables.
TEST(TextDocument, TypingIntoALargeTextKeepsRoomInProportion) {
  const std::string line = "0000001,,000,,Go,zz,none,zz,mend\r\n";
  std::string table;
  for (int i = 0; i < 30'000; ++i) table += line;
  for (const bool shared : {false, true}) {
    TextDocument doc(EncodeCp932(table), Units::kUtf16);
    std::shared_ptr<const std::string> reader;
    if (shared) reader = doc.shared_bytes();
    for (int typed = 0; typed < 100; ++typed) {
      doc.Replace(3, 3, "x");
      ASSERT_LE(doc.bytes().capacity(), doc.bytes().size() + doc.bytes().size() / 8) << shared << typed;
    }
    EXPECT_EQ(doc.bytes().substr(0, 104), "000" + std::string(100, 'x') + "0");
    EXPECT_EQ(doc.bytes().size(), table.size() + 100);
    if (shared) {
      EXPECT_EQ(*reader, table);
    }
  }
}

TEST(TextDocument, EditsKeepLinesAndStandInsRight) {
  struct Case {
    std::string before;
    Position from, to;
    std::string text;
    std::string after;  // decoded, with the stand-ins shown as '?'
    std::uint32_t lines;
  };
  const std::vector<Case> cases = {
      {"abc", {0, 1}, {0, 2}, "X", "aXc", 1},
      {"ab\r\ncd", {0, 2}, {1, 0}, "", "abcd", 1},
      // A CR the edit puts before an LF makes one line end of the two.
      {"ab\ncd", {0, 2}, {0, 2}, "\r", "ab\r\ncd", 2},
      {"ab\rcd", {1, 0}, {1, 0}, "\n", "ab\r\ncd", 2},
      {"ab\r\ncd", {0, 2}, {0, 2}, "\n", "ab\n\r\ncd", 3},
      {"a\xF0\x9F\x98\x80"
       "b",
       {0, 3},
       {0, 4},
       "c",
       "a?c",
       1},
      {"a\xF0\x9F\x98\x80"
       "b",
       {0, 0},
       {0, 1},
       "\xE3\x81\x82\xE3\x80\x9C",
       "あ??b",
       1},
      {"x\r\ny\r\nz", {2, 1}, {2, 1}, "\r\n\r\n", "x\r\ny\r\nz\r\n\r\n", 5},
  };
  for (const Case& c : cases) {
    TextDocument doc = Doc(c.before);
    doc.Replace(doc.OffsetOf(c.from), doc.OffsetOf(c.to), c.text);
    EXPECT_EQ(DisplayText(doc.bytes()), c.after) << c.before << " + " << c.text;
    EXPECT_EQ(doc.line_count(), c.lines) << c.before << " + " << c.text;
    // The lines and the stand-ins are those of the same text encoded afresh.
    const TextDocument fresh(Cp932Bytes{doc.bytes(), doc.unencodable(), doc.raw()}, Units::kUtf16);
    for (std::size_t at = 0; at <= doc.bytes().size(); ++at) {
      EXPECT_EQ(doc.PositionOf(at), fresh.PositionOf(at)) << c.before << " + " << c.text << " at " << at;
    }
  }
  TextDocument doc =
      Doc("\xF0\x9F\x98\x80"
          "a\xF0\x9F\x98\x80");
  doc.Replace(1, 2, "");
  ASSERT_EQ(doc.unencodable().size(), 2u);
  EXPECT_EQ(doc.unencodable()[1].offset, 1u);
  EXPECT_EQ(doc.PositionOf(2), (Position{0, 4}));
}

// Bytes the editor holds as bytes are one unit each there, whatever CP932
// makes of them with their neighbours; the characters between them count
// as the editor's characters, and an edit moves the bytes' marks with it.
TEST(TextDocument, BytesTheEditorHoldsAsBytesAreOneUnitEach) {
  // EF kept as a byte, ｻ and ｿ as characters: CP932 reads EF as damage and
  // BB BF as ｻｿ; then 0x96 kept, which CP932 would pair with the 'k' after it.
  const RawBytesText text = *RawBytesAsText("\xEF\xEF\xBD\xBB\xEF\xBD\xBF" "0,\x96k\xE5\x8C\x97");
  for (const Units units : {Units::kUtf16, Units::kUtf8}) {
    const TextDocument doc(EncodeCp932(text.utf8, text.raw_base), units);
    ASSERT_EQ(doc.bytes(), "\xEF\xBB\xBF" "0,\x96k\x96\x6B");
    const bool wide = units == Units::kUtf8;
    struct Case {
      std::size_t offset;
      std::uint32_t character;
    };
    const std::vector<Case> cases = {
        {1, 1}, {3, wide ? 7u : 3u}, {5, wide ? 9u : 5u}, {6, wide ? 10u : 6u}, {7, wide ? 11u : 7u},
        {9, wide ? 14u : 8u}};
    for (const Case& c : cases) {
      EXPECT_EQ(doc.PositionOf(c.offset), (Position{0, c.character})) << c.offset;
      EXPECT_EQ(doc.OffsetOf({0, c.character}), c.offset) << c.offset;
    }
  }
  TextDocument doc(EncodeCp932(text.utf8, text.raw_base), Units::kUtf16);
  // Removing the mark's three units, as its quick fix does, leaves the text and moves the one raw byte left.
  doc.Replace(doc.OffsetOf({0, 0}), doc.OffsetOf({0, 3}), "");
  EXPECT_EQ(doc.bytes(), "0,\x96k\x96\x6B");
  EXPECT_EQ(doc.raw(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(doc.PositionOf(4), (Position{0, 4}));
  // A byte typed in as a byte is one too.
  doc.Replace(0, 0, RawBytesAsText(std::string("\x82"))->utf8, 0xF0000);
  EXPECT_EQ(doc.bytes(), "\x82" "0,\x96k\x96\x6B");
  EXPECT_EQ(doc.raw(), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(doc.PositionOf(5), (Position{0, 5}));
}

TEST(StoryFiles, FindsTheStoryFromTheFileAsTheReaderDoesInReverse) {
  EXPECT_EQ(PathOfUri("file:///s/text/move/mo_000.txt"), "/s/text/move/mo_000.txt");
  EXPECT_EQ(PathOfUri("file://localhost/a%20b/%E3%81%82"), "/a b/\xE3\x81\x82");
  for (const char* bad : {"http://x/a", "file:relative", "file:///a/../etc/passwd", "file:///a/./b", "file:///a//b",
                          "file:///a%00b", "file:///a%2", "file:///a?x", "file:///a#x", "file:///a/%2E%2E/b"}) {
    EXPECT_EQ(PathOfUri(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(PathOfUri(UriOfPath("/a b/%/\xE3\x81\x82")), "/a b/%/\xE3\x81\x82");

  const auto table = StoryFileOf("/home/a/story/text/move/mo_000.txt");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->kind, StoryFile::Kind::kMoveTable);
  EXPECT_EQ(table->root, "/home/a/story");
  const auto detail = StoryFileOf("/s/text/detail_m/dm_005.txt");
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->kind, StoryFile::Kind::kDetail);
  EXPECT_EQ(detail->root, "/s");
  EXPECT_EQ(detail->detail_id, "005");
  EXPECT_EQ(StoryFileOf("/s/text/detail_m/dm_.txt")->detail_id, "");
  for (const char* other : {"/s/text/move/mo_001.txt", "/text/move/mo_000.txt", "/s/text/detail_m/x_1.txt",
                            "/s/detail_m/dm_1.txt", "/s/text/detail_m/dm_1.TXT"}) {
    EXPECT_EQ(StoryFileOf(other), std::nullopt) << other;
  }
  EXPECT_TRUE(InsideDetailFolder("005"));
  EXPECT_TRUE(InsideDetailFolder("a/b"));
  EXPECT_FALSE(InsideDetailFolder("x/../../../etc/passwd"));
  EXPECT_FALSE(InsideDetailFolder(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace velmora::lsp
