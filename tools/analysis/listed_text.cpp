/*
 * Joins names with commas, putting " and " before the last name only when count leaves none over,
 * otherwise before the number of the rest.
 */
#include "tools/analysis/listed_text.h"

namespace velmora {

std::string ListedText(const std::vector<std::string>& named, std::size_t count) {
  std::string told;
  for (std::size_t k = 0; k < named.size(); ++k) {
    const bool last = k + 1 == named.size() && count == named.size();
    told += (k == 0 ? "" : last ? " and " : ", ") + named[k];
  }
  if (count > named.size()) told += " and " + std::to_string(count - named.size()) + " more";
  return told;
}

}  // namespace velmora
