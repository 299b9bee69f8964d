/*
 * Locates the reader from the running executable's own path and replaces this process with it
 * through exec, so no child is left to wait for.
 */
#include "launcher/qt/reader_start.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velmora {

std::filesystem::path InstalledReader() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / VELMORA_READER_FROM_LAUNCHER).lexically_normal();
}

std::string StartReader(const std::filesystem::path& reader, const std::filesystem::path& working_folder) {
  if (::access(reader.c_str(), X_OK) != 0)
    return "cannot start the reader " + reader.string() + ": " + std::strerror(errno);
  // From here a relative reader would be looked up inside working_folder, so it must be absolute.
  if (::chdir(working_folder.c_str()) != 0)
    return "cannot enter " + working_folder.string() + ": " + std::strerror(errno);
  char* const argv[] = {const_cast<char*>(reader.c_str()), nullptr};
  ::execv(reader.c_str(), argv);
  // execv returns only on failure, so errno is its own.
  return "cannot start the reader " + reader.string() + ": " + std::strerror(errno);
}

}  // namespace velmora
