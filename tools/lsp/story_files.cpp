/*
 * Turns editor URIs into plain paths and back, splits a path into a story's root and detail id,
 * and joins those into file paths again. A URI goes through PathOfUri, whose decoded and checked
 * result StoryFileOf can then match by its ending. These steps work on text alone and share no
 * state; WorkingFolder and ReadStoryFile are the ones that go to the disk.
 */
#include "tools/lsp/story_files.h"

#include "engine/io_error.h"
#include "engine/story_paths.h"
#include "engine/whole_file.h"
#include "tools/cli/file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

namespace velmora::lsp {
namespace {

constexpr std::string_view kScheme = "file://";
constexpr std::string_view kTableTail = "/text/move/mo_000.txt";
constexpr std::string_view kDetailFolder = "/text/detail_m/";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsFolder(const std::string& path) { return LookUp(path).kind == FileKind::kFolder; }

}  // namespace

std::optional<std::string> PathOfUri(std::string_view uri) {
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  // Only the host is dropped: the slash after it stays as the start of the absolute path.
  if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
  // Tested before decoding, so an escaped %3F or %23 still passes as part of a file name.
  if (!uri.starts_with('/') || uri.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path.push_back(uri[i]);
      continue;
    }
    // An escape cut short by the end, or with a digit that is not hex, refuses the whole URI.
    if (i + 2 >= uri.size() || HexValue(uri[i + 1]) < 0 || HexValue(uri[i + 2]) < 0) return std::nullopt;
    // %2F gives 2 * 16 + 15 = 47, a slash, which then separates segments like any other.
    path.push_back(static_cast<char>(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2])));
    i += 2;
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Every segment after the leading '/' must name something: no "", "." or "..".
  for (std::size_t at = 1; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view segment = std::string_view(path).substr(at, slash - at);
    // This sees decoded text, so "%2E%2E" is refused too. A trailing slash leaves an empty last
    // segment, so "/a/" is refused, as is "/" alone.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    at = slash + 1;
  }
  return path;
}

std::string UriOfPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri(kScheme);
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes, not characters, are escaped: a space (0x20) becomes %20, and '%' itself is escaped so
    // that PathOfUri gets the same path back.
    if (std::isalnum(u) != 0 || std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[u >> 4]);
      uri.push_back(kHex[u & 15]);
    }
  }
  return uri;
}

std::optional<StoryFile> StoryFileOf(std::string_view path) {
  // The strict size test keeps the root from being empty.
  if (path.size() > kTableTail.size() && path.ends_with(kTableTail)) {
    return StoryFile{StoryFile::Kind::kMoveTable, std::string(path.substr(0, path.size() - kTableTail.size())), {}};
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = path.substr(slash + 1);
  const std::string_view folder = path.substr(0, slash + 1);
  const std::string_view prefix = kDetailPathPrefix.substr(kDetailPathPrefix.rfind('/') + 1);  // "dm_"
  // The last test keeps prefix and suffix from overlapping in a short name, which would make the
  // id's length below wrap around. An empty id passes.
  if (folder.size() <= kDetailFolder.size() || !folder.ends_with(kDetailFolder) || !name.starts_with(prefix) ||
      !name.ends_with(kDetailPathSuffix) || name.size() < prefix.size() + kDetailPathSuffix.size()) {
    return std::nullopt;
  }
  return StoryFile{StoryFile::Kind::kDetail, std::string(folder.substr(0, folder.size() - kDetailFolder.size())),
                   std::string(name.substr(prefix.size(), name.size() - prefix.size() - kDetailPathSuffix.size()))};
}

std::string MoveTableFile(std::string_view root) { return std::string(root).append(kTableTail); }

// Judges the text alone: an id may hold slashes, but a ".." segment is refused even where the path
// would come back inside, as in "a/../b".
bool InsideDetailFolder(std::string_view detail_id) {
  if (detail_id.find('\0') != std::string_view::npos) return false;
  const std::string name = "dm_" + std::string(detail_id) + std::string(kDetailPathSuffix);
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    if (std::string_view(name).substr(at, slash - at) == "..") return false;
    at = slash + 1;
  }
  return true;
}

// Joins without checking the id, so InsideDetailFolder has to be asked first for an id from a
// story's text.
std::string DetailFile(std::string_view root, std::string_view detail_id) {
  return std::string(root).append(kDetailFolder).append("dm_").append(detail_id).append(kDetailPathSuffix);
}

std::string WorkingFolder(const std::string& root) {
  if (IsFolder(root + "/run")) return root + "/run";
  std::vector<std::string> beside;
  int error = 0;
  for (std::string& name : FolderNames(root, error)) {
    if (name != "text" && IsFolder(std::string(root).append("/").append(name))) beside.push_back(std::move(name));
  }
  if (beside.empty()) return root + "/text";
  // The smallest name in byte order, so the choice does not depend on the order of the listing:
  // "demo" wins over "play".
  return root + "/" + *std::min_element(beside.begin(), beside.end());
}

std::string ReadStoryFile(const std::string& path) {
  // The engine's reader, bounded as it bounds every program's reading.
  return std::string(WholeFile::Read(path).bytes());
}

}  // namespace velmora::lsp
