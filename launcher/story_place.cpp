#include "launcher/story_place.h"

#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The table as the reader names it from its working folder, and from a story folder.
const fs::path kTableFromWork = fs::path("..") / "text" / "move" / "mo_000.txt";
const fs::path kTableInStory = fs::path("text") / "move" / "mo_000.txt";

bool Same(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// What looking a path up found, and where the way stopped.
struct Lookup {
  enum Kind {
    kFound,       // the path is there and is not a folder
    kFolder,      // the path is a folder
    kMissing,     // `at` is not there
    kNotAFolder,  // `at`, on the way, is a file
    kDangling,    // `at` is a link to nothing
    kDenied,      // `at` is a folder that may not be looked into
    kFault,       // looking `at` up failed with `error`
  };
  Kind kind;
  fs::path at;
  std::error_code error;
};

// Follows `path` from its root one name at a time, as the system does when the
// reader opens it, and stops at the first thing in the way.
Lookup LookUp(const fs::path& path) {
  fs::path at;
  fs::file_status status;
  bool past_root = false;
  for (const fs::path& name : path) {
    const fs::path folder = at;
    at /= name;
    if (!at.has_relative_path()) continue;  // the root: "/", or "C:\"
    if (past_root && !fs::is_directory(status)) return {Lookup::kNotAFolder, folder, {}};
    past_root = true;
    std::error_code error;
    status = fs::status(at, error);
    if (status.type() == fs::file_type::not_found) {
      std::error_code ignored;
      if (fs::is_symlink(fs::symlink_status(at, ignored))) return {Lookup::kDangling, at, {}};
      return {Lookup::kMissing, at, {}};
    }
    if (error == std::errc::permission_denied) return {Lookup::kDenied, folder, error};
    if (error) return {Lookup::kFault, at, error};
  }
  return {fs::is_directory(status) ? Lookup::kFolder : Lookup::kFound, at, {}};
}

// Why `place` holds no story, from what stood in the way of its table (or of
// the place itself); empty when nothing did but that there is no table.
std::string WhatStandsInTheWay(const fs::path& place, const Lookup& lookup) {
  const std::string in = ShownPath(place);
  const std::string at = ShownPath(lookup.at);
  switch (lookup.kind) {
    case Lookup::kFolder:
      return "no story in " + in + ": " + at + " is a folder, not a move table";
    case Lookup::kDangling: {
      std::error_code error;
      const fs::path target = fs::read_symlink(lookup.at, error);
      return "no story in " + in + ": " + at + " is a link to " + ShownPath(target) + ", which is not there";
    }
    case Lookup::kDenied:
      return "cannot read the story in " + in + ": " + at + " may not be looked into (permission denied)";
    case Lookup::kFault:
      return "cannot read the story in " + in + ": " + at + ": " + lookup.error.message();
    case Lookup::kFound:
    case Lookup::kMissing:
    case Lookup::kNotAFolder:
      break;
  }
  return {};
}

// A folder inside `story` from which the reader finds the story's own table:
// `..` is taken by the system, so a run/ that is a link elsewhere does not count.
fs::path InsideStory(const fs::path& story, const fs::path& shown) {
  for (const char* name : {"run", "text"}) {
    fs::path folder = story / name;
    std::error_code error;
    if (fs::is_directory(folder, error) && Same(folder / kTableFromWork, story / kTableInStory)) return folder;
  }
  throw NoStory("the story in " + ShownPath(shown) + " cannot be reached from a folder inside it");
}

// The table named itself: text/move/mo_000.txt of the story three folders up.
fs::path FromTable(const fs::path& table, const fs::path& place) {
  const fs::path story = table.parent_path().parent_path().parent_path();
  if (table.filename() != "mo_000.txt" || !Same(story / kTableInStory, table))
    throw NoStory(ShownPath(place) + " is no story's move table: the reader reads " + ShownPath(kTableInStory));
  return InsideStory(story, place);
}

}  // namespace

std::string ShownPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path WorkingFolderFor(const fs::path& place) {
  if (place.empty())
    throw NoStory(
        "no story named: the name is empty (give a story's folder, its run/ folder or its text/move/mo_000.txt)");
  std::error_code error;
  fs::path real = fs::canonical(place, error);
  if (error) {
    const Lookup lookup = LookUp(fs::absolute(place, error));
    std::string why = WhatStandsInTheWay(place, lookup);
    if (!why.empty()) throw NoStory(why);
    if (lookup.kind == Lookup::kNotAFolder)
      throw NoStory("no story in " + ShownPath(place) + ": " + ShownPath(lookup.at) + " is a file, not a folder");
    throw NoStory("no story in " + ShownPath(place) + ": " + ShownPath(lookup.at) + " is not there");
  }
  if (!fs::is_directory(real, error)) return FromTable(real, place);
  const Lookup inside = LookUp(real / kTableInStory);
  if (inside.kind == Lookup::kFound) return InsideStory(real, place);
  // The reader's ".." is the folder's own parent, which `real` has, links resolved.
  const Lookup above = LookUp(real.parent_path() / kTableInStory);
  if (above.kind == Lookup::kFound) return real;
  for (const Lookup& lookup : {inside, above}) {
    std::string why = WhatStandsInTheWay(place, lookup);
    if (!why.empty()) throw NoStory(why);
  }
  if (real.filename() == "mo_000.txt")
    throw NoStory("no story in " + ShownPath(place) + ": it is a folder, not a move table");
  throw NoStory("no story in " + ShownPath(place) + ": neither it nor the folder above it holds " +
                ShownPath(kTableInStory));
}

}  // namespace velmora
