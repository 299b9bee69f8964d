#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The reader installed beside this program: VELMORA_READER_FROM_LAUNCHER,
// relative to the folder this program runs from.
std::filesystem::path InstalledReader();

// Becomes the reader, started in `working_folder` with no argument, as the
// reader's own start-up wants. Returns only when it could not: the message.
std::string StartReader(const std::filesystem::path& reader, const std::filesystem::path& working_folder);

}  // namespace velmora
