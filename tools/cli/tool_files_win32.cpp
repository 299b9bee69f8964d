// The tools' calls on files and signals on Windows, through the C run-time's
// descriptors, which are in text mode unless told otherwise: what a tool may
// write over and how, where another tool is, its standard streams.
#include "tools/cli/tool_files.h"
#include "tools/cli/tool_output.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

namespace velmora {

// Binary, so that bytes are read as they are: text mode would end the file
// at a Ctrl-Z and turn CR LF into LF.
int OpenToRead(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

std::string ToolCommand(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string program = name + ".exe";
  std::error_code error;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ';');) {
      if (!dir.empty() && fs::is_regular_file(fs::path(dir) / program, error)) return name;
    }
  }
  wchar_t self[MAX_PATH];
  const DWORD size = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (size > 0 && size < MAX_PATH) {
    const fs::path beside = fs::path(self).parent_path() / program;
    if (fs::is_regular_file(beside, error)) return beside.string();
  }
  return name;
}

namespace {

// From the first file made on, an interrupt, a request to end or Ctrl-Break
// removes the temporary files before the process ends.
void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, RemoveTemporariesAndEnd);
}

// The path with the links of the part of it that is there resolved; empty,
// with errno set, when it cannot be.
std::string ResolvedName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) {
    errno = ec.value() != 0 ? EINVAL : 0;
    return {};
  }
  return resolved.string();
}

int LastErrno() { return ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO; }

}  // namespace

// Windows names one file many ways (case, short names, links): a folder is
// the story's when it is the same file as the text/ folder.
bool InsideStoryText(const std::string& path, const OutputRules& rules) {
  if (rules.story_text.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(rules.story_text, ec);
  if (ec || !fs::is_directory(folder, ec)) return false;
  for (fs::path at = fs::weakly_canonical(path, ec); !ec && !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, ec) && fs::equivalent(at, folder, ec)) return true;
    if (at == at.parent_path()) break;
  }
  return false;
}

ReplacingFile::ReplacingFile(std::string target, const OutputRules& rules) : target_(std::move(target)) {
  std::optional<unsigned> mode;
  if (Check(rules, mode)) Create(mode);
}

bool ReplacingFile::Check(const OutputRules& rules, std::optional<unsigned>& /*mode*/) {
  namespace fs = std::filesystem;
  if (target_.empty()) return Refuse("no file name");
  if (target_.find('\0') != std::string::npos) return Refuse("a file name with a NUL byte");
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(target_, ec);
  const bool there = fs::exists(link);
  if (there && fs::is_symlink(link) && !rules.follow_links) return Refuse("it is a symbolic link");
  written_ = ResolvedName(target_);
  if (written_.empty()) return Fail(errno != 0 ? errno : EINVAL);
  const fs::file_status file = fs::status(written_, ec);
  // What is there keeps its type: only a regular file is replaced, and by one.
  if (there && fs::is_directory(file)) return Refuse("it is a folder");
  if (there && !fs::is_regular_file(file)) return Refuse("it is not a regular file (a device, a pipe or a socket)");
  const DWORD attributes = ::GetFileAttributesA(written_.c_str());
  if (there && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Refuse("it is read-only");
  }
  if (InsideStoryText(written_, rules)) return Refuse(kInsideStoryText);
  return true;
}

void ReplacingFile::Create(std::optional<unsigned> /*mode*/) {
  const std::size_t slash = written_.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : written_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? written_ : written_.substr(slash + 1);
  RemoveOnInterrupt();
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary_.assign(folder).append(".").append(name).append(".").append(suffix);
    // Binary, so that the bytes are written as they are.
    fd_ = ::_open(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail(errno);
    temporary_.clear();
    return;
  }
  slot_ = ClaimTemporary(temporary_);
}

bool ReplacingFile::Commit() {
  if (fd_ < 0 || error_ != 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) {
    error_ = errno;
    return false;
  }
  // Whatever took the target's place meanwhile is not replaced unless it too is a regular file.
  std::error_code ec;
  const auto file = std::filesystem::symlink_status(written_, ec);
  if (std::filesystem::exists(file) && !std::filesystem::is_regular_file(file)) {
    Refuse("it is no longer a regular file");
    return false;
  }
  // Windows' rename refuses a target that is there; this call replaces it.
  if (!::MoveFileExA(temporary_.c_str(), written_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error_ = LastErrno();
    return false;
  }
  committed_ = true;
  ReleaseTemporary(slot_);
  slot_ = -1;
  return true;
}

// A closed standard descriptor gets NUL the wrong way round, as on POSIX,
// and every standard stream is binary: a transcript's bytes are the same on
// every platform, LF for LF.
void ReserveStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::_get_osfhandle(fd) == -1) {
      const int null = ::_open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
      if (null >= 0 && null != fd) {
        ::_dup2(null, fd);
        ::_close(null);
      }
    }
    ::_setmode(fd, _O_BINARY);
  }
}

// Windows has no signal for a file past its size limit: a write says so itself.
void ReportFileSizeLimit() {}

}  // namespace velmora
