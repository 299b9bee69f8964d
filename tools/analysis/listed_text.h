#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// A list of `count` items as people read it, naming those of `named` (the
// first ones): 'a', 'b' and 'c'; or, with fewer named, 'a', 'b' and 3 more.
std::string ListedText(const std::vector<std::string>& named, std::size_t count);

}  // namespace velmora
