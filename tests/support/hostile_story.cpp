/*
 * Turns a seed into a story layout: one part for the move table, then up to 15 for detail texts.
 * Table and DetailText join fields picked from the lists of awkward values, Field now and then
 * swaps one for something worse, and Damage may then break the joined bytes. One Draw is passed by
 * reference through all of them, so an added, dropped or moved draw changes what later ones give
 * for the same seed.
 */
#include "support/hostile_story.h"

#include "support/story_layout.h"

#include <array>
#include <random>
#include <string_view>

namespace velmora::testing {
namespace {

// Draws from the seed alone: mt19937's numbers are the same everywhere,
// where the standard's distributions are not.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : bits_(seed) {}
  // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(bits_() % n); }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  // Places are equally likely, so repeating a value weights it: CR LF fills three of the six
  // places in kLineEnds and ends about half the lines.
  template <std::size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& from) {
    return from[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::mt19937 bits_;
};

// Ids that collide, trim to one another, are blank, hold CP932, slashes or
// dots, or name no record.
constexpr std::array<std::string_view, 14> kIds = {
    "000", "000", "001", "002", "003", "", " 000", "000 ", "0O0", "\x82\xA0", "a/b", "../move/mo_000", "999",
    "\x81"};
constexpr std::array<std::string_view, 10> kNames = {
    "Go", "", " ", "mend", "MEND", "mend ", "\x96\x6B", "\x1B[2J", "last", "\x82"};
constexpr std::array<std::string_view, 10> kEvents = {"none", "none", "001e", "001x", "005e",
                                                      "005x", "",     "zz",   "0010e", "\xFF\xFEx"};
constexpr std::array<std::string_view, 6> kLineEnds = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r"};
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Field(Draw& draw, std::string_view usual) {
  // The shift runs from 10 to 17, so the sizes are powers of two from 1 KiB up.
  if (draw.OneIn(300)) return std::string(1u << (10 + draw.Below(8)), 'x');  // up to 128 KiB
  if (draw.OneIn(25)) return std::string(1, '\0');
  return std::string(usual);
}

std::string Record(Draw& draw) {
  std::string record = Field(draw, draw.Pick(kIds));
  record += "," + Field(draw, draw.OneIn(2) ? std::string_view() : draw.Pick(kIds));
  record += "," + Field(draw, draw.Pick(kIds));
  record += "," + Field(draw, "");
  // Up to 12 entries of four fields each: name, id, event code, id.
  const std::uint32_t entries = draw.Below(13);
  for (std::uint32_t i = 0; i < entries; ++i) {
    record += "," + Field(draw, draw.Pick(kNames));
    record += "," + Field(draw, draw.Pick(kIds));
    record += "," + Field(draw, draw.Pick(kEvents));
    record += "," + Field(draw, draw.Pick(kIds));
  }
  if (!draw.OneIn(4)) record += ",mend";
  if (draw.OneIn(20)) record += std::string(1 + draw.Below(200), ',');
  return record;
}

// Bytes damaged in place: flipped, a lone CR or LF, a NUL or a Ctrl-Z put in.
void Damage(Draw& draw, std::string& bytes) {
  // At most three changes. The loop's test for empty bytes also keeps Below from being called with
  // 0.
  const std::uint32_t times = draw.Below(4);
  for (std::uint32_t i = 0; i < times && !bytes.empty(); ++i) {
    const std::size_t at = draw.Below(static_cast<std::uint32_t>(bytes.size()));
    switch (draw.Below(5)) {
      case 0: bytes[at] = static_cast<char>(draw.Below(256)); break;
      case 1: bytes.insert(at, 1, '\r'); break;
      case 2: bytes.insert(at, 1, '\n'); break;
      case 3: bytes.insert(at, 1, '\0'); break;
      default: bytes.insert(at, 1, '\x1A'); break;
    }
  }
}

std::string Table(Draw& draw) {
  std::string table = draw.OneIn(8) ? std::string(kBom) : std::string();
  const std::uint32_t records = draw.OneIn(10) ? 0 : 1 + draw.Below(24);
  for (std::uint32_t i = 0; i < records; ++i) {
    table += draw.OneIn(15) ? std::string() : Record(draw);
    // Only the last record can go without a line end, one time in five; the short circuit spends
    // that draw on the last record alone.
    if (i + 1 < records || !draw.OneIn(5)) table += draw.Pick(kLineEnds);
  }
  if (!draw.OneIn(3)) Damage(draw, table);
  return table;
}

std::string DetailText(Draw& draw) {
  constexpr std::array<std::string_view, 8> kLines = {
      "The square", "\x8D\x60\x92\xAC", "", "a\nb", "\x82", "\x1B]0;title\x07", "\xFF\xFE", "line\r"};
  std::string text = draw.OneIn(8) ? std::string(kBom) : std::string();
  const std::uint32_t lines = draw.Below(6);
  for (std::uint32_t i = 0; i < lines; ++i) text.append(Field(draw, draw.Pick(kLines))).append(draw.Pick(kLineEnds));
  if (draw.OneIn(4)) Damage(draw, text);
  return text;
}

}  // namespace

std::string HostileStory(std::uint32_t seed) {
  Draw draw(seed);
  constexpr std::array<std::string_view, 12> kKinds = {"f", "f", "f", "f", "f", "f", "m", "d", "l", "n", "p", "f"};
  // The table is 'f' outright 11 times in 12, and one pick in seven of the rest is 'f' again:
  // 77/84 + 1/84, or 13 in 14.
  constexpr std::array<std::string_view, 7> kTableKinds = {"m", "d", "l", "n", "p", "D", "f"};
  std::string layout = LayoutPart(draw.OneIn(12) ? draw.Pick(kTableKinds)[0] : 'f', Table(draw));
  const std::uint32_t texts = draw.Below(16);
  for (std::uint32_t i = 0; i < texts; ++i) layout += LayoutPart(draw.Pick(kKinds)[0], DetailText(draw));
  return layout;
}

}  // namespace velmora::testing
