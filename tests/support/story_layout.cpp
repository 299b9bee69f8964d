/*
 * Turns a string of bytes into a story on disk. LayOutStory clears the old files, cuts the layout
 * with Parts and makes the move table, then reads the ids out of the same table bytes to learn
 * which path each later part gets. DetailName keeps those paths inside the story, and Make creates
 * what a part's kind byte asks for.
 */
#include "support/story_layout.h"

#include "engine/line_reader.h"
#include "engine/move_record.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The views point into `layout`. An empty layout still gives one empty part, so parts[0] always
// exists.
std::vector<std::string_view> Parts(std::string_view layout) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = layout.find(kPartEnd);
    parts.push_back(layout.substr(0, end));
    if (end == std::string_view::npos) return parts;
    layout.remove_prefix(end + kPartEnd.size());
  }
}

// The detail ids the table names, in the order first named, as the reader cuts its lines.
std::vector<std::string> NamedDetailIds(std::string_view table) {
  std::vector<std::string> ids;
  std::set<std::string, std::less<>> seen;
  LineReader lines(table);
  for (std::string_view line; lines.Next(line);) {
    const std::string_view id = DetailIdOf(line);
    if (seen.insert(std::string(id)).second) ids.emplace_back(id);
  }
  return ids;
}

// The file a detail id names below text/detail_m, or nothing when no such
// file can be made there.
std::optional<fs::path> DetailName(const std::string& id) {
  const std::string name = "dm_" + id + ".txt";
  if (name.find('\0') != std::string::npos) return std::nullopt;
  fs::path path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Pieces are checked one by one: id "x/../y" gives "dm_x", "..", "y.txt" and is refused, while
    // the empty piece in "a//b" is just dropped.
    if (part == ".." || part == "." || part.size() > 255) return std::nullopt;
    if (!part.empty()) path /= part;
    if (slash == std::string::npos) return path;
    start = slash + 1;
  }
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes `part` at `path`; `outside` is a fresh name outside text/ for a link's target.
void Make(std::string_view part, const fs::path& path, const fs::path& outside) {
  if (part.empty() || part[0] == 'm') return;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // An earlier part may have put a file where this one needs a folder; the part is then skipped.
  if (ec) return;
  const std::string_view bytes = part.substr(1);
  switch (part[0]) {
    case 'd':
      fs::create_directory(path, ec);
      return;
    case 'l':
      Write(outside, bytes);
      fs::create_symlink(outside, path, ec);
      return;
    case 'n':
      // Nothing is written at `outside`, so the link dangles.
      fs::create_symlink(outside, path, ec);
      return;
    case 'p':
      ::mkfifo(path.c_str(), 0600);
      return;
    default:
      Write(path, bytes);
      return;
  }
}

}  // namespace

std::string LayoutPart(char kind, std::string_view bytes) {
  std::string part(1, kind);
  part.append(bytes);
  return part.append(kPartEnd);
}

void LayOutStory(std::string_view layout, const fs::path& root) {
  fs::remove_all(root / "text");
  fs::remove_all(root / "outside");
  for (const char* folder : {"text/move", "text/detail_m", "outside", "work"}) fs::create_directories(root / folder);
  const std::vector<std::string_view> parts = Parts(layout);
  Make(parts[0], root / "text/move/mo_000.txt", root / "outside/0");
  // Make has already written the table as a regular file. The folder can be removed because no
  // detail text is in it yet.
  if (parts[0].starts_with('D')) {
    fs::remove(root / "text/detail_m");
    Write(root / "text/detail_m", "");
  }
  // The ids come from the bytes whatever the kind, so even an 'm' table names its details.
  const std::string_view table = parts[0].empty() ? parts[0] : parts[0].substr(1);
  const std::vector<std::string> ids = NamedDetailIds(table);
  // ids[k] pairs with parts[k + 1], as parts[0] is the table; the shorter list ends the loop.
  for (std::size_t k = 0; k < ids.size() && k + 1 < parts.size(); ++k) {
    if (const auto name = DetailName(ids[k])) {
      Make(parts[k + 1], root / "text/detail_m" / *name, root / "outside" / std::to_string(k + 1));
    }
  }
}

}  // namespace velmora::testing
