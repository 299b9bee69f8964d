#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A path as the platform's file calls take it: the bytes themselves on
// POSIX, UTF-16 on Windows.
#ifdef _WIN32
using SystemName = std::wstring;
#else
using SystemName = std::string;
#endif

// The one conversion every path goes through on its way to the system, the
// readers' and the tools' alike. A path is the story's bytes (CP932): on
// Windows it names the file a Japanese Windows's ANSI calls would, whatever
// this one's code page, and a path too long for those calls is made whole
// (the working folder put in front, "." and ".." resolved) in the "\\?\"
// form, which reaches past MAX_PATH. False when it cannot be converted.
bool ToSystemName(std::string_view path, SystemName& name);

// A name the system hands back (a folder's entry, a resolved path) as the
// bytes ToSystemName makes it from again; false when a character of it has
// no such bytes (on Windows, one CP932 does not have).
bool FromSystemName(const SystemName& name, std::string& path);

}  // namespace velmora
