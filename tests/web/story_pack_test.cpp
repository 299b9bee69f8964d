/*
 * Checks that a StoryPack survives Pack followed by Unpack with each field intact, and that Unpack
 * throws Error for bytes that are not one whole pack. ExpectSame does the field-by-field
 * comparison for the round trip. The refusal test cuts and splices Pack's own output at fixed
 * offsets, so its cases depend on the byte layout.
 */
#include "web/story_pack.h"

#include "engine/detail_text.h"
#include "engine/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::string_literals;

void ExpectSame(const StoryPack& a, const StoryPack& b) {
  EXPECT_EQ(a.table_opened, b.table_opened);
  EXPECT_EQ(a.table, b.table);
  ASSERT_EQ(a.table_error.has_value(), b.table_error.has_value());
  if (a.table_error) {
    EXPECT_EQ(a.table_error->message(), b.table_error->message());
  }
  EXPECT_EQ(a.details, b.details);
  // The loop tests only i against its end, so equal sizes keep j from running past b's last error.
  ASSERT_EQ(a.detail_errors.size(), b.detail_errors.size());
  for (auto i = a.detail_errors.begin(), j = b.detail_errors.begin(); i != a.detail_errors.end(); ++i, ++j) {
    EXPECT_EQ(i->first, j->first);
    EXPECT_EQ(i->second.cause(), j->second.cause());
    EXPECT_EQ(i->second.error_number(), j->second.error_number());
    EXPECT_EQ(i->second.path(), j->second.path());
  }
  EXPECT_EQ(a.details_too_long, b.details_too_long);
}

TEST(StoryPack, KeepsEveryByteAndError) {
  StoryPack whole;
  // The s suffix keeps the NUL and what follows it; a plain literal would end the table at
  // "000,,".
  whole.table = "000,,\x00\xFF,\r\n\x1A after"s;
  whole.table_error = IoError(IoCause::kOther, EIO, "../text/move/mo_000.txt");
  // An empty id with an empty text, and a text of 70000 bytes, more than a 16-bit length can count
  // (65535).
  whole.details = {{"", ""}, {"a\x00b"s, "\xEF\xBB\xBFtext\rmore\n"}, {"x", std::string(70000, 'x')}};
  whole.detail_errors.emplace("sub/x", IoError(IoCause::kPathNotFound, ENOENT, "../text/detail_m/dm_sub/x.txt"));
  whole.detail_errors.emplace("dir", IoError(IoCause::kOther, EISDIR, "../text/detail_m/dm_dir.txt"));
  // Past the bound by a byte, and a page past four gibibytes.
  whole.details_too_long = {{"long", kDetailTextLimit + 1}, {"longer", (std::uint64_t{5} << 30) + 7}};

  StoryPack missing;
  missing.table_opened = false;
  missing.table_error = IoError(IoCause::kFileNotFound, ENOENT, "../text/move/mo_000.txt");

  for (const StoryPack& pack : {whole, missing, StoryPack{}}) ExpectSame(Unpack(Pack(pack)), pack);
}

TEST(StoryPack, RefusesWhatIsNotAWholePack) {
  StoryPack pack;
  pack.table = "000,,000,,mend\r\n";
  pack.details = {{"000", "text"}};
  const std::string good = Pack(pack);
  std::string both = good;
  StoryPack with_error;
  with_error.detail_errors.emplace("000", IoError(IoCause::kFileNotFound, ENOENT, "p"));
  // Dropping as many bytes as an empty pack takes removes the header and empty table, leaving just
  // the error item to append.
  both += Pack(with_error).substr(Pack(StoryPack{}).size());  // the same id as a text and as an error
  const auto too_long = [&](std::uint64_t shown_bytes) {
    StoryPack past;
    past.details_too_long.emplace("000", shown_bytes);
    return good + Pack(past).substr(Pack(StoryPack{}).size());
  };
  // The id has no text here, so only the size can cause the refusal; one byte more is accepted in
  // the test above.
  StoryPack at_bound;
  at_bound.details_too_long.emplace("x", kDetailTextLimit);  // a page the reader shows
  // The header line is 15 bytes. The table item after it is 1 + 4 bytes and then the 16 of
  // "000,,000,,mend\r\n", so changing that table means changing the 16.
  const std::vector<std::string> damaged = {
      "",
      "velmora-pack-0\n" + good.substr(15),
      good.substr(0, good.size() - 1),         // cut inside the last text
      good + "Z",                              // an unknown item
      good + good.substr(15, 1 + 4 + 16),      // a second table
      Pack(StoryPack{}).substr(0, 15),         // no table at all
      both,
      too_long(kDetailTextLimit + 1),  // the same id as a text and as a page past the bound
      Pack(at_bound),
  };
  for (const std::string& bytes : damaged) {
    // PrintToString escapes control bytes, so a failure shows which input was accepted.
    EXPECT_THROW(Unpack(bytes), Error) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace velmora
