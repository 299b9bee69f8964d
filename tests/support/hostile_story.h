#pragma once

#include <cstdint>
#include <string>

namespace velmora::testing {

// A story as a hostile author, editor or file system might leave it, the
// same for the same seed: damaged bytes, lone CR and LF, byte-order marks,
// NUL and Ctrl-Z, huge fields, runs of commas, duplicate and blank ids,
// entries that lead nowhere, detail texts missing, linked out of the story,
// folders or pipes where files should be. As a layout (story_layout.h).
std::string HostileStory(std::uint32_t seed);

}  // namespace velmora::testing
