/*
 * Decodes CP932 story bytes to UTF-8 and shapes the result for messages, text controls and
 * terminals. DisplayText does the decoding for the other forms, so damaged bytes look alike in
 * each. Line ends and NUL are handled after decoding, because in UTF-8 a byte below 0x80 is never
 * part of a longer character.
 */
#include "display/display_text.h"

#include "display/cp932.h"
#include "display/visible_text.h"

#include <cstdint>
#include <cstring>

namespace velmora {

std::string DisplayText(std::string_view cp932) {
  // Bytes below 0x80 are themselves in code page 932.
  if (IsAscii(cp932)) return std::string(cp932);
  std::string utf8;
  // Room for pairs that grow from two bytes to three; half-width kana go from one to three, so the
  // string may still reallocate.
  utf8.reserve(cp932.size() + cp932.size() / 2);
  for (std::size_t i = 0; i < cp932.size();) {
    if (static_cast<unsigned char>(cp932[i]) < 0x80) {
      utf8 += cp932[i++];
      continue;
    }
    const Cp932Char c = DecodeCp932Char(cp932, i);
    AppendUtf8(utf8, c.code_point);
    i += c.size;
  }
  return utf8;
}

std::string DisplayExcerpt(std::string_view cp932, std::size_t bytes) {
  if (cp932.size() <= bytes) return DisplayText(cp932);
  // Cut between characters, as the decoder finds them.
  std::size_t cut = 0;
  while (cut < bytes) {
    const std::size_t step = DecodeCp932Char(cp932, cut).size;
    // With a limit of 64 and a pair starting at byte 63, 63 + 2 is too far, so the cut stays at
    // 63.
    if (cut + step > bytes) break;
    cut += step;
  }
  return DisplayText(cp932.substr(0, cut)) + "\u2026 (" + std::to_string(cp932.size()) + " bytes)";
}

std::string ControlText(std::string_view cp932) {
  const std::string utf8 = DisplayText(cp932);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r') {
      text.push_back('\n');
      // Takes the LF along with its CR, so CR LF gives one line end while CR CR LF gives two.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      text.append(kNulMark);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string TerminalText(std::string_view cp932) {
  const std::string utf8 = DisplayText(cp932);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    text.push_back(utf8[i]);
  }
  return TerminalSafe(text);
}

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: a byte from 0x80 up has its top bit set.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  // A top bit from any word or tail byte survives the ORs; empty input gives true.
  return (any & 0x8080808080808080ull) == 0;
}

bool HasInvalidCp932(std::string_view cp932) {
  if (IsAscii(cp932)) return false;
  for (std::size_t i = 0; i < cp932.size();) {
    const Cp932Char c = DecodeCp932Char(cp932, i);
    if (c.code_point == kReplacementCharacter) return true;
    i += c.size;
  }
  return false;
}

std::string Shorten(std::string_view utf8, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // With max 3, "abcd" is cut at the d, while "abc" ends the loop first and returns whole.
    if (chars++ == max) return std::string(utf8.substr(0, i)) + "\xE2\x80\xA6";
  }
  return std::string(utf8);
}

}  // namespace velmora
