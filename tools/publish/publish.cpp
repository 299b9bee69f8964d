#include "tools/publish/publish.h"

#include "display/display_text.h"
#include "engine/disk_story.h"
#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "engine/whole_file.h"
#include "tools/cli/tool_options.h"
#include "tools/check/check_run.h"
#include "web/packed_story.h"
#include "web/page_reader.h"

#include <fcntl.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace velmora {
namespace {

// A pipe, socket or device at a story path would keep the reader waiting on
// it, and publishing with it: refuse it before opening it.
void RefuseWaiting(const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return;
  throw PublishError("'" + path + "' is not a regular file: the reader would wait on it, so it cannot be packed");
}

// The detail ids the folder holds a dm_<id>.txt file for, named or not.
std::set<std::string, std::less<>> DetailIdsInFolder(const DiskStory& disk) {
  std::set<std::string, std::less<>> ids;
  const std::string folder = disk.Resolve(kDetailPathPrefix.substr(0, kDetailPathPrefix.rfind('/')));
  const std::string_view prefix = kDetailPathPrefix.substr(kDetailPathPrefix.rfind('/') + 1);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code not_regular;
    if (!it->is_regular_file(not_regular)) continue;
    if (name.size() >= prefix.size() + kDetailPathSuffix.size() && name.starts_with(prefix) &&
        name.ends_with(kDetailPathSuffix)) {
      ids.emplace(name.substr(prefix.size(), name.size() - prefix.size() - kDetailPathSuffix.size()));
    }
  }
  return ids;
}

std::string Base64(std::string_view bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

// The policy's source expression for an inline element's exact text.
std::string HashSource(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  return "'sha256-" + Base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

// The text as the page's parser hands it to the script or style it is in:
// an HTML parser reads every CR LF and lone CR as LF, and the policy's hash
// must be of what it reads.
std::string AsParsed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

bool ContainsFolded(std::string_view text, std::string_view lower) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return folded.find(lower) != std::string::npos;
}

// The part's text for inside an element `tag`; it must not end that element early.
std::string Inline(std::string_view what, std::string_view text, std::string_view tag) {
  std::string parsed = AsParsed(text);
  if (ContainsFolded(parsed, "</" + std::string(tag)) || ContainsFolded(parsed, "<!--")) {
    throw PublishError(std::string(what) + " holds '</" + std::string(tag) + "' or '<!--' and cannot be inlined");
  }
  return parsed;
}

std::string ReadPart(const std::filesystem::path& path) {
  const std::string name = path.string();
  RefuseWaiting(name);
  try {
    return std::string(WholeFile::Read(name).bytes());
  } catch (const IoError& e) {
    throw PublishError("cannot read the runtime's '" + name + "': " + std::strerror(e.error_number()));
  }
}

// Writes `bytes` to `path` whole or not at all: a new file beside it, renamed over it once closed.
void WritePage(const std::string& path, std::string_view bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw PublishError("'" + path + "' is not a regular file");
  }
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw PublishError("cannot write '" + path + "': " + std::strerror(errno));
  const auto fail = [&](int error) {
    ::unlink(temp.c_str());
    throw PublishError("cannot write '" + path + "': " + std::strerror(error));
  };
  // A page is for others to read, as a file made by any other program would be.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      fail(error);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
}

// The summary at the end of velmora-check's report: from its line of counts on.
std::string_view Summary(std::string_view report) {
  for (std::size_t at = report.rfind(" errors, "); at != std::string_view::npos && at > 0;
       at = report.rfind(" errors, ", at - 1)) {
    std::size_t start = report.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view count = report.substr(start, at - start);
    if (!count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos) return report.substr(start);
  }
  return report;
}

}  // namespace

StoryPack ReadStoryPack(const DiskStory& disk) {
  StoryPack pack;
  const std::string table_path = disk.Resolve(kMoveTablePath);
  RefuseWaiting(table_path);
  try {
    std::optional<IoError> read_error;
    const WholeFile bytes = WholeFile::Read(table_path, &read_error);
    pack.table.assign(bytes.bytes());
    pack.table_error = std::move(read_error);
  } catch (const IoError& e) {
    pack.table_opened = false;
    pack.table_error = e;
  }
  std::set<std::string, std::less<>> ids = DetailIdsInFolder(disk);
  if (pack.table_opened) {
    const MoveTable table(pack.table);
    for (std::uint32_t n = 0; n < table.size(); ++n) {
      const std::string_view id = DetailIdOf(table.line(n));
      if (!ids.contains(id)) ids.emplace(id);
    }
  }
  for (const std::string& id : ids) {
    const std::string path = disk.Resolve(DetailPath(id));
    RefuseWaiting(path);
    try {
      pack.details.emplace(id, std::string(WholeFile::Read(path).bytes()));
    } catch (const IoError& e) {
      pack.detail_errors.emplace(id, e);
    }
  }
  return pack;
}

PageParts PageParts::Read(const std::string& folder) {
  const std::filesystem::path at(folder);
  PageParts parts;
  parts.html = ReadPart(at / "page.html");
  parts.style = ReadPart(at / "page.css");
  parts.runtime = ReadPart(at / "velmora-runtime.js");
  parts.module = ReadPart(at / "velmora-runtime.wasm");
  parts.script = ReadPart(at / "page.js");
  return parts;
}

std::string PageHtml(const PageParts& parts, const StoryPack& pack) {
  const std::string style = Inline("the page's style", parts.style, "style");
  const std::string runtime = Inline("the runtime's script", parts.runtime, "script");
  const std::string script = Inline("the page's script", parts.script, "script");
  // Nothing from elsewhere, no plug-ins, no forms: only the page's own script
  // and style run, the runtime's module may be compiled, and the page's empty
  // icon keeps a browser from asking a server for one.
  const std::string policy = "default-src 'none'; script-src " + HashSource(runtime) + " " + HashSource(script) +
                             " 'wasm-unsafe-eval'; style-src " + HashSource(style) +
                             "; img-src data:; base-uri 'none'; form-action 'none'";
  const std::map<std::string_view, std::string> values = {
      {"policy", policy},          {"style", style},   {"story", Base64(Pack(pack))},
      {"module", Base64(parts.module)}, {"runtime", runtime}, {"page", script},
  };
  std::string html;
  std::set<std::string_view> filled;
  const std::string_view text = parts.html;
  for (std::size_t at = 0;;) {
    const std::size_t open = text.find("{{", at);
    if (open == std::string_view::npos) {
      html.append(text.substr(at));
      break;
    }
    const std::size_t close = text.find("}}", open);
    const auto value = close == std::string_view::npos ? values.end() : values.find(text.substr(open + 2, close - open - 2));
    if (value == values.end() || !filled.insert(value->first).second) {
      throw PublishError("the runtime's page.html has an unknown or repeated place '" +
                         std::string(text.substr(open, close == std::string_view::npos ? 2 : close + 2 - open)) + "'");
    }
    html.append(text.substr(at, open - at)).append(value->second);
    at = close + 2;
  }
  if (filled.size() != values.size()) throw PublishError("the runtime's page.html lacks a place for part of the page");
  return html;
}

std::vector<std::string> UnprovenTexts(const StoryPack& pack) {
  std::vector<std::string> found;
  if (pack.table_opened) {
    const MoveTable table(pack.table);
    for (std::uint32_t n = 0; n < table.size(); ++n) {
      const MoveRecord record(table.line(n));
      ForEachEntry(record, [&](const MenuEntry& entry) {
        const std::string where = std::string(kMoveTablePath) + ":" + std::to_string(n + 1) + ": entry " +
                                  std::to_string(entry.number) + "'s ";
        if (HasInvalidCp932(entry.name)) found.push_back(where + "name");
        if (HasInvalidCp932(EventKey(entry.event))) found.push_back(where + "event key, shown in its error box");
      });
    }
  }
  for (const auto& [id, bytes] : pack.details) {
    if (HasInvalidCp932(bytes)) found.push_back(DisplayText(DetailPath(id)));
  }
  return found;
}

std::string DefaultRuntimeFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const std::string_view relative : {VELMORA_RUNTIME_FROM_PROGRAM, VELMORA_RUNTIME_FROM_BUILD}) {
    if (relative.empty()) continue;
    const fs::path folder = (program.parent_path() / relative).lexically_normal();
    if (fs::is_regular_file(folder / "page.html", ec)) return folder.string();
  }
  return {};
}

int RunPublish(const PublishRun& run, std::ostream& err) {
  try {
    const std::string runtime_folder = run.runtime_folder.empty() ? DefaultRuntimeFolder() : run.runtime_folder;
    if (runtime_folder.empty()) {
      throw PublishError("no page runtime is installed or built: build with Emscripten installed, or give --runtime DIR");
    }
    const PageParts parts = PageParts::Read(runtime_folder);
    const DiskStory disk(run.folder);
    const StoryPack pack = ReadStoryPack(disk);

    CheckRun check;
    check.folder = run.folder;
    check.explore = run.explore;
    check.exploration.folder = run.folder;
    std::ostringstream report;
    const int checked = RunCheck(check, report);
    if (checked == kExitFound) {
      err << report.str();
    } else {
      err << "velmora-check: " << Summary(report.str());
    }

    // Start-up as the page runs it.
    PackedStory story(pack);
    PageReader reader(story);
    if (const auto failure = reader.Start()) {
      err << "velmora-publish: start-up fails with the error box '" << DisplayText(*failure) << "'";
      if (!run.force) {
        err << "; nothing written (--force writes the page anyway)\n";
        return kExitFound;
      }
      err << '\n';
    }

    const std::vector<std::string> unproven = UnprovenTexts(pack);
    if (!unproven.empty()) {
      err << "velmora-publish: not proven: these texts hold bytes that are not CP932, which a browser may show\n"
             "  otherwise than the desktop reader does (both show that the text is damaged there):\n";
      constexpr std::size_t kShown = 20;
      for (std::size_t i = 0; i < std::min(unproven.size(), kShown); ++i) err << "  " << unproven[i] << '\n';
      if (unproven.size() > kShown) err << "  and " << unproven.size() - kShown << " more\n";
    }

    const std::string html = PageHtml(parts, pack);
    WritePage(run.output, html);
    err << "velmora-publish: wrote " << run.output << " (" << html.size() << " bytes); it holds the story as it is now\n";
    return checked == kExitFound ? kExitFound : kExitClean;
  } catch (const PublishError& e) {
    err << "velmora-publish: " << e.what() << '\n';
    return kExitCannot;
  }
}

}  // namespace velmora
