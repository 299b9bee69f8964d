#pragma once

#include <filesystem>
#include <optional>

namespace velmora {

// Asks for a folder with the system's folder dialog, titled `title`: the
// folder chosen, or nothing when the reader cancels. Throws
// std::runtime_error when the dialog cannot be shown. COM must be initialised
// on this thread.
std::optional<std::filesystem::path> AskForFolder(const wchar_t* title);

}  // namespace velmora
