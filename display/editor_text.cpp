/*
 * Converts between an editor's UTF-8 and a story's CP932 bytes, and lists or counts the characters
 * of such bytes. For text that is not all UTF-8, RawBytesAsText runs first, and the raw_base it
 * picks must be handed to EncodeCp932 with its text to get the original bytes back. NextCodePoint
 * and Utf8Length accept the same sequences, so both see the same character boundaries.
 */
#include "display/editor_text.h"

#include "display/cp932.h"
#include "display/display_text.h"

namespace velmora {
namespace {

// The code point of the UTF-8 sequence at utf8[i], advancing i past it; a
// byte that begins no well-formed sequence is U+FFFD alone.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  std::size_t size = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (b < 0x80) {
    ++i;
    return b;
  }
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (b >= 0xC2 && b <= 0xDF) {
    size = 2, c = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    size = 3, c = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    size = 4, c = b & 0x07, least = 0x10000;
  }
  // A sequence cut off by the end of the text costs only its first byte; the bytes after it are
  // then read on their own.
  if (size == 0 || i + size > utf8.size()) {
    ++i;
    return kReplacementCharacter;
  }
  for (std::size_t k = 1; k < size; ++k) {
    const auto t = static_cast<unsigned char>(utf8[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return kReplacementCharacter;
    }
    c = c << 6 | (t & 0x3F);
  }
  // `least` catches overlong forms: E0 80 80 gives 0, below 0x800, so each of its three bytes
  // becomes its own U+FFFD.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacementCharacter;
  }
  i += size;
  return c;
}

}  // namespace

Cp932Bytes EncodeCp932(std::string_view utf8, char32_t raw_base) {
  Cp932Bytes out;
  if (IsAscii(utf8)) {
    out.bytes.assign(utf8);
    return out;
  }
  out.bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    // This must come before the table lookup, which has no form for code points above 0xFFFF and
    // would turn the byte into '?'. With raw_base 0xF0000, 0xF0093 gives back byte 0x93.
    if (raw_base != 0 && c >= raw_base && c - raw_base < 0x100) {
      // The offset is taken before the byte is appended, so it points at the byte itself.
      out.raw.push_back(out.bytes.size());
      out.bytes += static_cast<char>(c - raw_base);
      continue;
    }
    char form[2];
    const std::uint32_t size = EncodeCp932Char(c, form);
    if (size == 0) {
      // A character with no CP932 form becomes '?', and its place is kept.
      out.unencodable.push_back(Unencodable{out.bytes.size(), c});
      out.bytes += '?';
    } else {
      out.bytes.append(form, size);
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view s) {
  // Past the end this gives 0, which is no continuation byte, so a cut-off sequence fails without
  // a separate length check.
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  const auto continues = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return b(i) >= low && b(i) <= high;
  };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // No overlong forms and no surrogates.
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    // ED A0 would begin the surrogates at U+D800.
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    // F4 90 would begin at 0x110000, past the last code point.
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

std::optional<RawBytesText> RawBytesAsText(std::string_view text) {
  // The blocks of Planes 15 and 16, the supplementary private use areas.
  constexpr char32_t kFirst = 0xF0000;
  // That is 510 blocks of 256 code points, the last starting at 0x10FD00.
  constexpr std::size_t kBlocks = 2 * 0xFF;
  std::vector<bool> used(kBlocks, false);
  bool utf8 = true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = Utf8Length(text.substr(i));
    if (size == 0) {
      utf8 = false;
      ++i;
      continue;
    }
    if (size == 4) {
      // A copy of the index, since NextCodePoint moves the one it is given.
      std::size_t at = i;
      const char32_t c = NextCodePoint(text, at);
      if (c >= kFirst && (c - kFirst) / 0x100 < kBlocks) used[(c - kFirst) / 0x100] = true;
    }
    i += size;
  }
  RawBytesText out;
  // The caller keeps using its own text here, since nothing was copied.
  if (utf8) return out;
  std::size_t block = 0;
  while (block < kBlocks && used[block]) ++block;
  if (block == kBlocks) return std::nullopt;
  // If the text uses 0xF0012 and 0xF0100, blocks 0 and 1 are taken, so the base is 0xF0200 and
  // byte 0x93 becomes 0xF0293.
  out.raw_base = kFirst + static_cast<char32_t>(block * 0x100);
  out.utf8.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = Utf8Length(text.substr(i));
    if (size == 0) {
      AppendUtf8(out.utf8, out.raw_base + static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.utf8.append(text.substr(i, size));
      i += size;
    }
  }
  return out;
}

bool RoundTrips(std::string_view cp932) {
  // Must come before the ASCII test, which would accept a NUL.
  if (cp932.find('\0') != std::string_view::npos) return false;
  if (IsAscii(cp932)) return true;
  const Cp932Bytes typed = EncodeCp932(DisplayText(cp932));
  // Comparing the bytes also turns down a pair listed in kOtherForms: it decodes to a real
  // character, but that encodes to a different pair.
  return typed.unencodable.empty() && typed.bytes == cp932;
}

std::vector<Cp932Character> Cp932Characters(std::string_view cp932) {
  std::vector<Cp932Character> chars;
  // Each character takes at least one byte, so this is enough room for all of them.
  chars.reserve(cp932.size());
  for (std::size_t i = 0; i < cp932.size();) {
    const Cp932Char c = DecodeCp932Char(cp932, i);
    chars.push_back({static_cast<std::uint32_t>(i), c.code_point});
    i += c.size;
  }
  return chars;
}

std::size_t Cp932CharacterCount(std::string_view cp932) {
  if (IsAscii(cp932)) return cp932.size();
  std::size_t count = 0;
  // Steps just as Cp932Characters does, so the two agree: "a" followed by 0x93 0x94 counts as 2.
  for (std::size_t i = 0; i < cp932.size(); ++count) i += DecodeCp932Char(cp932, i).size;
  return count;
}

}  // namespace velmora
