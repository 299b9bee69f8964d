#include "launcher/story_place.h"

#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The table as the reader names it from its working folder, and from a story folder.
const fs::path kTableFromWork = fs::path("..") / "text" / "move" / "mo_000.txt";
const fs::path kTableInStory = fs::path("text") / "move" / "mo_000.txt";

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool Same(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// A folder inside `story` from which the reader finds the story's own table:
// `..` is taken by the system, so a run/ that is a link elsewhere does not count.
fs::path InsideStory(const fs::path& story, const fs::path& shown) {
  for (const char* name : {"run", "text"}) {
    fs::path folder = story / name;
    std::error_code error;
    if (fs::is_directory(folder, error) && Same(folder / kTableFromWork, story / kTableInStory)) return folder;
  }
  throw NoStory("the story in " + shown.string() + " cannot be reached from a folder inside it");
}

}  // namespace

fs::path WorkingFolderFor(const fs::path& place) {
  std::error_code error;
  fs::path real = fs::canonical(place, error);
  if (error) throw NoStory(place.string() + ": " + error.message());
  if (!fs::is_directory(real, error)) {
    // The table itself: text/move/mo_000.txt of the story three folders up.
    const fs::path story = real.parent_path().parent_path().parent_path();
    if (real.filename() != "mo_000.txt" || !Same(story / kTableInStory, real))
      throw NoStory(place.string() + " is no story's move table: the reader reads text/move/mo_000.txt");
    return InsideStory(story, place);
  }
  if (Exists(real / kTableInStory)) return InsideStory(real, place);
  if (Exists(real / kTableFromWork)) return real;
  throw NoStory("no story in " + place.string() + ": neither it nor the folder above it holds text/move/mo_000.txt");
}

}  // namespace velmora
