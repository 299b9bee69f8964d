#pragma once

#include "engine/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class LineReader;

// The most text a page shows, in bytes as the text area gets it (each line
// with its CR LF). Every reader refuses a longer page with the same box: a
// text area holding more keeps the reader waiting for seconds, and a page
// holding it in memory costs gigabytes.
inline constexpr std::size_t kDetailTextLimit = std::size_t{16} << 20;

// A page past kDetailTextLimit. Its message gives the page's size as shown
// and the bound: ﾃｷｽﾄが長すぎて表示できません (N ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ).
class DetailTextTooLong : public Error {
 public:
  explicit DetailTextTooLong(std::uint64_t shown_bytes);

  std::uint64_t shown_bytes() const noexcept { return shown_bytes_; }

 private:
  std::uint64_t shown_bytes_;
};

// The detail text as the text area shows it: every line followed by CR LF.
// It holds at most kDetailTextLimit bytes; past them the rest is only
// counted, never kept, and DetailTextTooLong tells how long the page is.
// Every reading of a detail text, in every reader and tool, comes here.
std::string ShownDetailText(LineReader& lines);
// The same for a file's bytes already in memory.
std::string ShownDetailText(std::string_view bytes);
// The same for the file at `path`, read as the reader reads it; throws
// IoError as its opening or reading would.
std::string ReadDetailText(const std::string& path);

}  // namespace velmora
