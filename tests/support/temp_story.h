#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::testing {

// A story laid out as the reader expects, in a fresh temporary folder:
//   ROOT/text/move/mo_000.txt, ROOT/text/detail_m/dm_*.txt, ROOT/work/
// The reader runs in ROOT/work. The folder is removed with the object.
class TempStory {
 public:
  TempStory();
  ~TempStory();
  TempStory(const TempStory&) = delete;
  TempStory& operator=(const TempStory&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The working folder the reader starts in.
  std::filesystem::path work() const { return root_ / "work"; }

  // Writes the move table from exact bytes.
  void WriteMoves(std::string_view bytes) const;
  // Writes the move table from lines, each ended by CR LF.
  void WriteMoveLines(std::initializer_list<std::string_view> lines) const;
  // Writes ROOT/text/detail_m/dm_<id>.txt from exact bytes.
  void WriteDetail(std::string_view id, std::string_view bytes) const;
  // Writes any file below ROOT from exact bytes.
  void WriteFile(const std::filesystem::path& relative, std::string_view bytes) const;

 private:
  std::filesystem::path root_;
};

}  // namespace velmora::testing
