#include "support/temp_story.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velmora::testing {

TempStory::TempStory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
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
  WriteFile(std::filesystem::path("text/detail_m") / ("dm_" + std::string(id) + ".txt"), bytes);
}

}  // namespace velmora::testing
