/*
 * Builds the table section by section from a small generator with a fixed seed, so a given
 * `sections` yields the same text on each run. Adding or moving a draw changes everything after
 * it.
 */
#include "support/far_linked_book.h"

#include <cstdint>

namespace velmora::testing {

std::string FarLinkedBook(int sections) {
  std::uint64_t seed = 12345;
  const auto next = [&seed](int n) {
    // Unsigned overflow wraps modulo 2^64, as the generator needs; the shift below drops its
    // weaker low bits.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
  };
  const auto id = [](int n) {
    const std::string s = std::to_string(n);
    // Pads to three digits: 7 gives 007, while 1000 stays as it is.
    return std::string(s.size() < 3 ? 3 - s.size() : 0, '0') + s;
  };
  const char* const odd[] = {"abce", "011e", " 01e", "+02x", "none"};
  std::string table;
  for (int i = 0; i < sections; ++i) {
    table += id(i) + ",," + (next(40) == 0 ? "gone" : "000") + ",";
    if (i % 25 != 24) {
      for (int e = 2 + next(3); e > 0; --e) {
        const int event = 1 + next(10);
        const bool odd_code = next(30) == 0;
        const std::string code = odd_code ? odd[next(5)] : id(event) + (next(2) ? "e" : "x");
        const std::string usual = next(50) == 0 ? std::string("404") : id(next(sections));
        table.append(",Go,").append(usual).append(",").append(code).append(",").append(id(next(sections)));
      }
    }
    table += ",mend\r\n";
  }
  return table;
}

}  // namespace velmora::testing
