#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A character an editor holds that has no CP932 form: it stands in the bytes
// as one '?' at `offset`.
struct Unencodable {
  std::size_t offset;
  char32_t code_point;
};

// An editor's Unicode text as the CP932 bytes of a story file.
struct Cp932Bytes {
  std::string bytes;
  std::vector<Unencodable> unencodable;  // by offset
  // Bytes the editor holds as bytes, not as characters of its text: one
  // code unit each, whatever CP932 makes of them. By offset.
  std::vector<std::size_t> raw;
};

// Encodes UTF-8 as CP932 by the table DisplayText decodes by: every byte
// below 0x80 as itself, no best-fit substitutes and nothing dropped, so
// decoding the bytes gives the text back wherever no character stands in the
// list of those with no CP932 form (a byte that is not UTF-8 is U+FFFD there).
// When `raw_base` is not 0, code point raw_base + N stands for the byte N
// itself, one the editor held as it was (RawBytesAsText).
Cp932Bytes EncodeCp932(std::string_view utf8, char32_t raw_base = 0);

// Text that holds bytes which are not UTF-8, made UTF-8 for a parser that
// takes nothing else: each such byte N becomes code point raw_base + N, in
// the first block of 256 supplementary private-use code points the text does
// not use itself, so that EncodeCp932 with that base gives the byte back.
struct RawBytesText {
  std::string utf8;
  char32_t raw_base = 0;  // 0 when the text was UTF-8 already (utf8 is then empty)
};
// Nothing when every such block is used: the text cannot be told apart.
std::optional<RawBytesText> RawBytesAsText(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0
// when none starts there (an overlong form or a surrogate is none).
std::size_t Utf8Length(std::string_view s);

// Whether a person can type these bytes on a command line: their decoded
// text encodes back to exactly them, and holds no NUL, which no argument can.
bool RoundTrips(std::string_view cp932);

// One character of CP932 text as DisplayText decodes it.
struct Cp932Character {
  std::uint32_t offset;  // of its first byte
  char32_t code_point;   // U+FFFD for bytes that are not CP932
};

// The characters of CP932 bytes in order. No pair holds a CR or LF byte, so
// the characters of a line are those of the line alone.
std::vector<Cp932Character> Cp932Characters(std::string_view cp932);
// How many characters Cp932Characters gives, without listing them: a column
// far into a long line costs no more than the line's decoded text.
std::size_t Cp932CharacterCount(std::string_view cp932);

// How many code units a code point takes in UTF-8 or UTF-16.
inline std::uint32_t Utf8Units(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
inline std::uint32_t Utf16Units(char32_t c) { return c < 0x10000 ? 1 : 2; }

}  // namespace velmora
