#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Why a detail id's file, "dm_" + id + ".txt", is another file (or none) on
// Windows than on a POSIX system, said for a finding; empty when it is the
// same. Read character by character as CP932, so a second byte 0x5C (表) is
// no backslash.
std::string WindowsNameSlip(std::string_view detail_id);

// The id as Windows compares file names, letters of one case: two ids with
// one form name one file there.
std::u32string WindowsFolded(std::string_view detail_id);

}  // namespace velmora
