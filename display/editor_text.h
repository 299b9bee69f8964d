#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Encodes UTF-8 as CP932 by the table DisplayText decodes by: every byte
// below 0x80 as itself, no best-fit substitutes and nothing dropped, so
// decoding the bytes gives the text back wherever no character stands in the
// list of those with no CP932 form (a byte that is not UTF-8 is U+FFFD there).
Cp932Bytes EncodeCp932(std::string_view utf8);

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
