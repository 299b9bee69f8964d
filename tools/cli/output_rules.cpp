#include "tools/cli/output_rules.h"

#include "engine/disk_story.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace velmora {
namespace {

constexpr char kMoveTableRefusal[] = "it is the story's move table, which the reader reads";
constexpr char kDetailTextRefusal[] = "it is a detail text the story's records name, which the reader reads";
constexpr char kInputRefusal[] = "it is one of this run's own inputs";
constexpr char kAnyStoryText[] = "it is inside a story's text/ folder, which the reader reads";

// Both separators, whichever the platform takes: a path's last part after
// either is the same for two paths whose last parts are the same.
constexpr char kSeparators[] = "/\\";

std::string_view LastPart(std::string_view path) {
  const std::size_t at = path.find_last_of(kSeparators);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The folder `path` is in, or `path` itself at the top.
std::string Above(const std::string& path) {
  const std::size_t at = path.find_last_of(kSeparators);
  if (at == std::string::npos) return path;
  // The top of a tree keeps its separator: "/", "C:\".
  const std::size_t keep = at == 0 || (at > 0 && path[at - 1] == ':') ? at + 1 : at;
  return path.substr(0, keep);
}

// Each folder `real` (a RealPath) lies in, from the nearest up, while `visit` says go on.
template <typename Visit>
bool AnyFolderAbove(const std::string& real, const Visit& visit) {
  for (std::string at = real, up = Above(at); up != at; at = up, up = Above(at)) {
    if (visit(up)) return true;
  }
  return false;
}

// A folder named text/ that holds a move table's or the detail texts' folder.
bool IsStoryText(const std::string& folder) {
  if (LastPart(folder) != "text") return false;
  return LookUp(PathIn(folder, "move")).kind == FileKind::kFolder ||
         LookUp(PathIn(folder, "detail_m")).kind == FileKind::kFolder;
}

}  // namespace

// The story's files and the run's inputs as PlaceOutput meets them: those
// that are there by identity, those that are not by where they would be.
struct KeptFiles {
  struct Hash {
    std::size_t operator()(const FileIdentity& id) const { return std::hash<std::uint64_t>()(id.file ^ (id.volume << 1)); }
  };
  std::unordered_map<FileIdentity, const char*, Hash> there;
  // Not there: by their last part, and those a link leads elsewhere from.
  std::unordered_multimap<std::string, std::pair<std::string, const char*>> missing;
  std::vector<std::pair<std::string, const char*>> linked;

  void Add(const std::string& path, const char* refusal) {
    const FileFacts facts = LookUp(path, true);
    if (facts.kind != FileKind::kNone) {
      there.emplace(facts.identity, refusal);
    } else if (LookUp(path, false).kind == FileKind::kLink) {
      linked.emplace_back(path, refusal);
    } else {
      missing.emplace(std::string(LastPart(path)), std::pair{path, refusal});
    }
  }

  // Why `written` is one of them, or nullptr: by `identity` when it is there,
  // else by the place the path of one not there yet leads to.
  const char* Of(const std::string& written, const FileIdentity* identity) const {
    if (identity != nullptr) {
      const auto it = there.find(*identity);
      return it != there.end() ? it->second : nullptr;
    }
    const auto same_place = [&](const std::string& path) {
      int error = 0;
      const std::string real = RealPath(path, error);
      return !real.empty() && real == written;
    };
    const auto [first, last] = missing.equal_range(std::string(LastPart(written)));
    for (auto it = first; it != last; ++it) {
      if (same_place(it->second.first)) return it->second.second;
    }
    for (const auto& [path, refusal] : linked) {
      if (same_place(path)) return refusal;
    }
    return nullptr;
  }
};

namespace {

const KeptFiles& KeptOf(const OutputRules& rules) {
  if (!rules.kept) {
    auto kept = std::make_shared<KeptFiles>();
    for (const std::string& input : rules.inputs) kept->Add(input, kInputRefusal);
    for (std::size_t i = 0; i < rules.story_files.size(); ++i) {
      kept->Add(rules.story_files[i], i == 0 ? kMoveTableRefusal : kDetailTextRefusal);
    }
    for (const FileIdentity& input : rules.open_inputs) kept->there.emplace(input, kInputRefusal);
    rules.kept = std::move(kept);
  }
  return *rules.kept;
}

OutputPlace Refused(std::string why) {
  OutputPlace place;
  place.refusal = std::move(why);
  return place;
}

OutputPlace Failed(int error) {
  OutputPlace place;
  place.error = error != 0 ? error : EIO;
  return place;
}

}  // namespace

void OutputRules::AddStandardInput() {
  const FileFacts input = LookUpOpen(0);
  if (input.kind == FileKind::kRegular) open_inputs.push_back(input.identity);
}

OutputRules StoryOutputRules(const DiskStory& story, const MoveTable* table) {
  OutputRules rules;
  rules.story_text = story.Resolve(kTextFolderPath);
  rules.story_files.push_back(story.Resolve(kMoveTablePath));
  if (table == nullptr) return rules;
  std::unordered_set<std::string_view> seen;
  for (std::uint32_t n = 0; n < table->size(); ++n) {
    const std::string_view id = DetailIdOf(table->line(n));
    if (seen.insert(id).second) rules.story_files.push_back(story.Resolve(DetailPath(id)));
  }
  return rules;
}

bool InsideStoryText(const std::string& path, const OutputRules& rules) {
  if (rules.story_text.empty()) return false;
  const FileFacts text = LookUp(rules.story_text);
  if (text.kind != FileKind::kFolder) return false;
  int error = 0;
  const std::string real = RealPath(path, error);
  if (real.empty()) return false;
  const auto is_text = [&](const std::string& folder) { return LookUp(folder).identity == text.identity; };
  return is_text(real) || AnyFolderAbove(real, is_text);
}

OutputPlace PlaceOutput(const std::string& target, const OutputRules& rules) {
  if (target.empty()) return Refused("no file name");
  if (target.find('\0') != std::string::npos) return Refused("a file name with a NUL byte");
  const FileFacts name = LookUp(target, false);
  const bool there = name.kind != FileKind::kNone;
  if (!there && name.error != ENOENT) return Failed(name.error);
  FileFacts file = name;
  if (name.kind == FileKind::kLink) {
    if (!rules.follow_links) return Refused("it is a symbolic link");
    file = LookUp(target, true);
    if (file.kind == FileKind::kNone) return Refused("it is a symbolic link to nothing that can be written");
  }
  // What is there keeps its type: only a regular file is replaced, and by one.
  if (there && file.kind == FileKind::kFolder) return Refused("it is a folder");
  if (there && file.kind != FileKind::kRegular) return Refused("it is not a regular file (a device, a pipe or a socket)");
  // A rename needs only the folder's leave, which must not overrule the file's own.
  if (there && file.read_only) return Refused("it is read-only");
  OutputPlace place;
  int error = 0;
  place.written = RealPath(target, error);
  if (place.written.empty()) return Failed(error);
  if (InsideStoryText(place.written, rules)) return Refused(kInsideStoryText);
  if (rules.no_story_text_anywhere && AnyFolderAbove(place.written, IsStoryText)) return Refused(kAnyStoryText);
  if (const char* kept = KeptOf(rules).Of(place.written, there ? &file.identity : nullptr)) return Refused(kept);
  place.there = there;
  place.mode = file.mode;
  return place;
}

}  // namespace velmora
