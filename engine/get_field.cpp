#include "engine/get_field.h"

namespace velmora {

// Kept byte for byte to the reader's own algorithm; MoveRecord is the fast
// path and is tested against this one.
std::string GetField(std::string_view line, int n) {
  std::string result;
  int k = 1;
  for (const char c : line) {
    if (c != ',') {
      result.push_back(c);
    } else if (k == n) {
      break;
    } else {
      result.clear();
      ++k;
    }
    if (k != n) result.assign(kMissingField);
  }
  return result;
}

}  // namespace velmora
