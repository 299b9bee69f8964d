// Writes display/cp932_table.cpp from ICU's windows-31j converter: what every
// byte and every pair decodes to, and which forms of a character the encoder
// does not give. Run by the `cp932_table` target; the build itself needs no
// ICU. It refuses to write a table the decoder's shape cannot hold.
//
//   make_cp932_table OUTPUT.cpp
#include "display/cp932_table.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::cp932::kFirstTrail;
using velmora::cp932::kLastTrail;
using velmora::cp932::kLeads;
using velmora::cp932::kNone;
using velmora::cp932::kTrails;
using velmora::cp932::LeadRow;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "make_cp932_table: %s\n", why.c_str());
  std::exit(1);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// ICU's windows-31j, stopping at anything it cannot map, with no fallbacks
// beyond its own.
std::unique_ptr<UConverter, ConverterCloser> Open() {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("windows-31j", &err));
  if (U_FAILURE(err)) Fail(std::string("ICU has no windows-31j converter: ") + u_errorName(err));
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) Fail(u_errorName(err));
  return c;
}

// ICU's table trades three control codes around (0x1A gives U+001C, 0x1C
// gives U+007F, 0x7F gives U+001A); code page 932 keeps every byte below 0x80
// as it is, so the table holds them put back.
char16_t UndoControlSwap(char16_t u) {
  switch (u) {
    case 0x1C:
      return 0x1A;
    case 0x7F:
      return 0x1C;
    case 0x1A:
      return 0x7F;
    default:
      return u;
  }
}

// The one code unit `bytes` decode to, or kNone.
char16_t Decode(UConverter* c, const std::string& bytes) {
  ucnv_resetToUnicode(c);
  std::array<UChar, 4> units{};
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(c, units.data(), units.size(), bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err) || n != 1 || units[0] == 0xFFFD) return kNone;
  return units[0];
}

// The bytes ICU encodes `u` to, or none.
std::string Encode(UConverter* c, char16_t u) {
  ucnv_resetFromUnicode(c);
  std::array<char, 8> bytes{};
  UErrorCode err = U_ZERO_ERROR;
  const UChar unit = u;
  const int32_t n = ucnv_fromUChars(c, bytes.data(), bytes.size(), &unit, 1, &err);
  if (U_FAILURE(err)) return {};
  return std::string(bytes.data(), static_cast<std::size_t>(n));
}

std::string Hex(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%04X", v);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: make_cp932_table OUTPUT.cpp");
  const auto converter = Open();
  UConverter* c = converter.get();

  std::array<char16_t, 256> single{};
  for (unsigned b = 0; b < 256; ++b) {
    single[b] = Decode(c, std::string(1, static_cast<char>(b)));
    if (b < 0x80) {
      single[b] = UndoControlSwap(single[b]);
      if (single[b] != b) Fail("byte " + Hex(b) + " is not itself");
    }
  }
  std::vector<std::array<char16_t, kTrails>> pair(kLeads);
  for (auto& row : pair) row.fill(kNone);
  // byte forms by character, in the order met, for the encoder's check
  std::map<char16_t, std::vector<unsigned>> forms;
  for (unsigned b = 0x80; b < 256; ++b) {
    if (single[b] != kNone) forms[single[b]].push_back(b);
  }
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (single[lead] != kNone) continue;  // a character alone begins no pair
    const int row = LeadRow(static_cast<unsigned char>(lead));
    for (unsigned trail = 0; trail < 256; ++trail) {
      const char16_t u = Decode(c, std::string{static_cast<char>(lead), static_cast<char>(trail)});
      if (u == kNone) continue;
      if (row < 0 || trail < kFirstTrail || trail > kLastTrail) {
        Fail("the pair " + Hex(lead << 8 | trail) + " lies outside the table's rows");
      }
      pair[static_cast<std::size_t>(row)][trail - kFirstTrail] = u;
      forms[u].push_back(lead << 8 | trail);
    }
  }

  // The form ICU encodes a character to must be one of the table's, and every
  // other form is listed. What ICU encodes one way only (a private-use
  // character to another's bytes) or to nothing (a character it ignores) has
  // no form in the table, so the encoder marks it as one with no CP932 form.
  std::vector<unsigned> other_forms;
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::string bytes = Encode(c, static_cast<char16_t>(u));
    const auto it = forms.find(static_cast<char16_t>(u));
    if (bytes.empty()) {
      if (it != forms.end()) {
        for (const unsigned form : it->second) other_forms.push_back(form);
      }
      continue;
    }
    unsigned code = 0;
    for (const char b : bytes) code = code << 8 | static_cast<unsigned char>(b);
    if (it == forms.end()) continue;
    if (bytes.size() > 2) Fail(Hex(u) + " encodes to more than two bytes");
    bool found = false;
    for (const unsigned form : it->second) {
      if (form == code) {
        found = true;
      } else {
        other_forms.push_back(form);
      }
    }
    if (!found) Fail(Hex(u) + " encodes to a form the table does not decode to it");
  }
  std::sort(other_forms.begin(), other_forms.end());

  std::ostringstream out;
  out << "// Generated by display/make_cp932_table.cpp from ICU " U_ICU_VERSION
         "'s windows-31j converter; do not edit.\n"
         "#include \"display/cp932_table.h\"\n\n"
         "namespace velmora::cp932 {\n\n"
         "const char16_t kSingle[256] = {\n";
  for (unsigned b = 0; b < 256; ++b) out << (b % 8 == 0 ? "    " : " ") << Hex(single[b]) << (b % 8 == 7 ? ",\n" : ",");
  out << "};\n\nconst char16_t kPair[kLeads][kTrails] = {\n";
  for (unsigned lead = 0; lead < 256; ++lead) {
    const int row = LeadRow(static_cast<unsigned char>(lead));
    if (row < 0) continue;
    out << "    // lead byte " << Hex(lead).replace(2, 2, "") << "\n    {\n";
    for (std::size_t t = 0; t < kTrails; ++t) {
      out << (t % 8 == 0 ? "        " : " ") << Hex(pair[static_cast<std::size_t>(row)][t]) << ",";
      if (t % 8 == 7 || t + 1 == kTrails) out << "\n";
    }
    out << "    },\n";
  }
  out << "};\n\nconst std::uint16_t kOtherForms[] = {\n";
  for (std::size_t i = 0; i < other_forms.size(); ++i) {
    out << (i % 8 == 0 ? "    " : " ") << Hex(other_forms[i]) << ",";
    if (i % 8 == 7 || i + 1 == other_forms.size()) out << "\n";
  }
  out << "};\nconst std::size_t kOtherFormCount = " << other_forms.size() << ";\n\n}  // namespace velmora::cp932\n";

  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  file.close();
  if (!file) Fail(std::string("cannot write ") + argv[1]);
  return 0;
}
