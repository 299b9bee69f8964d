#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The reader installed beside this program: velmora.exe in its own folder.
std::filesystem::path InstalledReader();

// Starts the reader in `working_folder` with no argument, as the reader's own
// start-up wants, and leaves it running. Empty when it started, else why not.
std::string StartReader(const std::filesystem::path& reader, const std::filesystem::path& working_folder);

}  // namespace velmora
