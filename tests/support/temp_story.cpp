#include "support/temp_story.h"

#include <fstream>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace velmora::testing {
namespace {

// A file name from a story's CP932 bytes, as the reader will look for it:
// the bytes themselves on POSIX, their UTF-16 on Windows.
std::filesystem::path Cp932Name(const std::string& bytes) {
#ifdef _WIN32
  std::wstring wide(bytes.size(), L'\0');
  const int n = ::MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                      static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(n));
  return wide;
#else
  return bytes;
#endif
}

}  // namespace

TempStory::TempStory() {
  // A name no other test has taken: creating the folder is the test.
  std::random_device seed;
  std::mt19937_64 names(seed());
  const auto temp = std::filesystem::temp_directory_path();
  for (int tries = 0;; ++tries) {
    root_ = temp / ("velmora-" + std::to_string(names()));
    if (std::filesystem::create_directory(root_)) break;
    if (tries == 100) throw std::runtime_error("no temporary folder");
  }
  std::filesystem::create_directories(root_ / "text" / "move");
  std::filesystem::create_directories(root_ / "text" / "detail_m");
  std::filesystem::create_directories(root_ / "work");
}

TempStory::~TempStory() {
  std::error_code ignored;
  // Tests may take rights away; give them back so the folder can go.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(root_, ignored);
}

void TempStory::WriteFile(const std::filesystem::path& relative, std::string_view bytes) const {
  const auto path = root_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempStory::WriteMoves(std::string_view bytes) const { WriteFile("text/move/mo_000.txt", bytes); }

void TempStory::WriteMoveLines(std::initializer_list<std::string_view> lines) const {
  std::string bytes;
  for (const auto line : lines) bytes.append(line).append("\r\n");
  WriteMoves(bytes);
}

void TempStory::WriteDetail(std::string_view id, std::string_view bytes) const {
  WriteFile(std::filesystem::path("text/detail_m") / Cp932Name("dm_" + std::string(id) + ".txt"), bytes);
}

}  // namespace velmora::testing
