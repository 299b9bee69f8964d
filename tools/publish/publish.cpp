#include "tools/publish/publish.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/detail_text.h"
#include "engine/disk_story.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_file.h"
#include "engine/story_paths.h"
#include "engine/whole_file.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/listing.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/cli/shell_line.h"
#include "tools/cli/tool_options.h"
#include "tools/inline_page/inline_page.h"
#include "web/packed_story.h"
#include "web/page_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace velmora {
namespace {

// A pipe, socket or device where a part of the page should be holds no part
// of it: refuse it before opening it.
void RefuseWaiting(const std::string& path) {
  if (LookUp(path).kind != FileKind::kOther) return;
  throw PublishError("'" + PictureControls(path) + "' is not a regular file, so it cannot be inlined");
}

namespace fs = std::filesystem;

// The story's text/ folder, as the reader's paths name it.
constexpr std::string_view kTextFolder = kMoveTablePath.substr(0, kMoveTablePath.find('/', 3));

// Where a story path lies once its links are followed, for a page that must
// carry nothing from outside the story's text/ folder.
class StoryPlaces {
 public:
  enum class Place { kInside, kOutside, kUnknown };

  explicit StoryPlaces(const DiskStory& disk) : disk_(disk), text_(Real(disk.Resolve(kTextFolder))) {}

  // kUnknown where the path cannot be followed: what the reader meets there
  // is an error, and the file is read only for that error.

  // Where `relative` (a reader's path) is, and its real path when it is inside.
  Place Of(std::string_view relative, fs::path& real) const {
    // The reader opens no path with a NUL byte in it, so nothing is read there.
    if (relative.find('\0') != std::string_view::npos || text_.empty()) return Place::kUnknown;
    real = Real(disk_.Resolve(relative));
    if (real.empty()) return Place::kUnknown;
    auto r = real.begin();
    for (auto t = text_.begin(); t != text_.end(); ++t, ++r) {
      if (r == real.end() || *t != *r) return Place::kOutside;
    }
    return r == real.end() ? Place::kOutside : Place::kInside;
  }

  // The real path of `path`, its links followed; empty when it cannot be
  // followed to the end, as when it names nothing: the reader cannot open it then.
  static fs::path Real(const std::string& path) {
    std::error_code ec;
    fs::path real = fs::canonical(fs::path(path), ec);
    return ec ? fs::path() : real;
  }

 private:
  const DiskStory& disk_;
  fs::path text_;
};

// `error` with the path as the reader names it: nothing of the author's
// folders goes into the page, which shows no path anyway.
IoError AsTheReaderNamesIt(const IoError& error, std::string_view relative) {
  return IoError(error.cause(), error.error_number(), std::string(relative));
}

// Reads the story's files for the pack, keeping what went where.
class PackReader {
 public:
  PackReader(const DiskStory& disk, PackListing& listing) : disk_(disk), places_(disk), listing_(listing) {}

  // The bytes of the file at the reader's path `relative`, which record `line`
  // names first (0 for the table); false, with `error` set, when it is packed
  // as the error a page meets there instead. With `read_error`, a read that
  // fails part way keeps the bytes before it, as WholeFile::Read does.
  bool Read(std::string_view relative, std::uint32_t line, std::string& bytes, std::optional<IoError>& error,
            std::optional<IoError>* read_error = nullptr) {
    return Carry(relative, line, error, nullptr, [&](const std::string& path) {
      bytes.assign(WholeFile::Read(path, read_error).bytes());
      if (read_error != nullptr && *read_error) *read_error = AsTheReaderNamesIt(**read_error, relative);
      return bytes.size();
    });
  }

  // The detail text at `relative` as the reader shows it, read as the reader
  // reads it; false with `error` set as Read, or with `too_long` the size of
  // a page past the bound, which the page shows as the reader's box.
  bool ReadDetail(std::string_view relative, std::uint32_t line, std::string& text, std::optional<IoError>& error,
                  std::uint64_t& too_long) {
    return Carry(relative, line, error, &too_long, [&](const std::string& path) {
      text = ReadDetailText(path);
      return text.size();
    });
  }

  // Every file under the story's text/ folder that no record names, by the reader's path.
  std::vector<std::string> LeftOut() const {
    std::vector<std::string> left;
    const fs::path text(disk_.Resolve(kTextFolder));
    std::error_code ec;
    for (fs::recursive_directory_iterator it(text, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code not_there;
      // A folder's files are listed themselves; a link to a folder is no file of the story's.
      if (it->is_directory(not_there)) continue;
      if (named_.contains(StoryPlaces::Real(it->path().string())) ||
          named_.contains(fs::absolute(it->path()).lexically_normal())) {
        continue;
      }
      left.push_back(std::string(kTextFolder) + "/" + it->path().lexically_relative(text).string());
    }
    std::sort(left.begin(), left.end());
    return left;
  }

 private:
  // Reads the file at `relative` with `read`, which gives the bytes packed,
  // where the page may carry it.
  template <typename ReadFile>
  bool Carry(std::string_view relative, std::uint32_t line, std::optional<IoError>& error, std::uint64_t* too_long,
             ReadFile&& read) {
    const std::string path = disk_.Resolve(relative);
    fs::path real;
    const StoryPlaces::Place place = places_.Of(relative, real);
    if (!real.empty()) named_.insert(real);
    named_.insert(fs::absolute(path).lexically_normal());
    // The page meets a file it may not carry as the reader meets one it may not open.
    const auto not_carried = [&] {
      listing_.outside.push_back({std::string(relative), line});
      error = AsTheReaderNamesIt(IoError(IoCause::kAccessDenied, EACCES, path), relative);
      return false;
    };
    if (place == StoryPlaces::Place::kOutside) return not_carried();
    std::size_t packed = 0;
    try {
      // A pipe or a device is read as the reader reads it, which never waits.
      packed = read(path);
    } catch (const IoError& e) {
      error = AsTheReaderNamesIt(e, relative);
      listing_.failed.emplace_back(std::string(relative), *error);
      return false;
    } catch (const DetailTextTooLong& e) {
      if (place != StoryPlaces::Place::kInside) return not_carried();
      listing_.too_long.emplace_back(std::string(relative), e.shown_bytes());
      *too_long = e.shown_bytes();
      return false;
    }
    // Bytes from a place not proven to be inside the story are not carried either.
    if (place != StoryPlaces::Place::kInside) return not_carried();
    listing_.packed.push_back({std::string(relative), packed});
    return true;
  }

  const DiskStory& disk_;
  StoryPlaces places_;
  PackListing& listing_;
  // The files the table and its records name, packed or not: their real paths
  // where they have one, and their paths as named.
  std::set<fs::path> named_;
};

// `bytes` as one gzip member, which the page inflates with the browser's own
// DecompressionStream: a story's text is mostly repeats, and the page is sent whole.
std::string Gzipped(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw PublishError("cannot compress the page: out of memory");
  }
  // Room for the worst case, so that deflate never waits for more.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  // zlib's counts of what is left are 32-bit: it is handed at most this much at a time.
  constexpr std::size_t kStep = std::size_t{1} << 30;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t in_left = bytes.size() - z.total_in;
    z.avail_in = static_cast<uInt>(std::min(in_left, kStep));
    z.avail_out = static_cast<uInt>(std::min(out.size() - z.total_out, kStep));
    status = deflate(&z, in_left <= kStep ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw PublishError("cannot compress the page: zlib error " + std::to_string(status));
  return out;
}

std::string ReadPart(const std::string& name) {
  RefuseWaiting(name);
  try {
    return std::string(WholeFile::Read(name).bytes());
  } catch (const IoError& e) {
    throw PublishError("cannot read the runtime's '" + PictureControls(name) + "': " + std::strerror(e.error_number()));
  }
}

// Writes `bytes` into `page` and puts it in place, whole or not at all.
void WritePage(ReplacingFile& page, std::string_view bytes) {
  FdOutput out(page.fd());
  out.Write(bytes);
  if (!out.Flush()) throw PublishError(WriteErrorText(out.error(), page.target()));
  if (!page.Commit()) throw PublishError(page.Why());
}

// Lines for the author, indented: the first few, or all of them when `all`.
void ListLines(const std::vector<std::string>& lines, bool all, std::ostream& err) {
  constexpr std::size_t kShown = 20;
  const std::size_t shown = all ? lines.size() : std::min(lines.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) err << "  " << lines[i] << '\n';
  if (shown < lines.size()) err << "  and " << lines.size() - shown << " more (--verbose lists them)\n";
}

// A story path for a terminal: its bytes decoded, control characters as their pictures.
std::string ShownPath(std::string_view path) { return PictureControls(DisplayText(path)); }

// The story the page holds, for its analysis: the packed bytes and the
// packed errors, read from nothing else.
MemoryStory StoryOfPack(const StoryPack& pack) {
  MemoryStory::DetailSource details = [&pack](std::string_view id) {
    if (const auto it = pack.detail_errors.find(id); it != pack.detail_errors.end()) throw it->second;
    if (const auto it = pack.details_too_long.find(id); it != pack.details_too_long.end()) {
      throw DetailTextTooLong(it->second);
    }
    if (const auto it = pack.details.find(id); it != pack.details.end()) return it->second;
    throw IoError(IoCause::kFileNotFound, kFileNotFoundError, std::string(DetailPath(id)));
  };
  return MemoryStory(std::move(details), pack.table, pack.table_opened, pack.table_error);
}

// The verdict on the story as the page holds it: its errors, each told once
// with what follows from it counted, and the counts as velmora-check gives
// them. True when it has errors.
bool TellVerdict(const Analysis& analysis, const std::string& folder, bool verbose, std::ostream& err) {
  const auto all = [](std::uint32_t) { return true; };
  const FindingCounts counts = analysis.Count(all, [&](std::uint32_t i) { return analysis.findings().severity(i); });
  const Findings& found = analysis.findings();
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (found.severity(i) != Severity::kError || analysis.follows(i)) continue;
    const ListedPlace place = PlaceInTable(analysis.table(), found.file(i), found.line(i), found.field(i));
    const std::uint32_t field = analysis.move_id(i).empty() ? 0 : found.field(i);
    std::string line = ListingLine(found.file(i), place, Severity::kError, found.Get(i).text, field, NameOf(found.check(i)));
    if (const std::size_t n = analysis.consequences(i).size(); n > 0) {
      line += " (and " + Grouped(n) + (n == 1 ? " finding that follows" : " findings that follow") + ")";
    }
    lines.push_back(std::move(line));
  }
  if (analysis.cut_short()) err << "velmora-publish: " << StoppedNotice(*analysis.explored()) << '\n';
  err << "velmora-publish: checked as velmora-check does: " << Grouped(counts.errors) << " errors, "
      << Grouped(counts.warnings) << " warnings, " << Grouped(counts.notes) << " notes";
  if (counts.errors + counts.warnings + counts.notes > 0) {
    err << " (velmora-check -C " << ShellPath(folder) << " lists them)";
  }
  err << (lines.empty() ? "\n" : "; the errors:\n");
  ListLines(lines, verbose, err);
  return counts.errors > 0;
}

// Tells the author what the page carries and what it does not; false when a
// path the reader would read is not carried, so that the page plays otherwise.
bool TellPacking(const PackListing& listing, bool verbose, std::ostream& err) {
  if (!listing.outside.empty()) {
    err << "velmora-publish: error: these paths lead outside the story's " << kTextFolder
        << "/ folder (through links or '..'); the reader would open them, but a page must not carry them,\n"
           "  so it shows the error box '"
        << DisplayText(ErrorBoxText(IoErrorMessage(IoCause::kAccessDenied, EACCES)))
        << "' there instead (--force does not change this):\n";
    std::vector<std::string> lines;
    for (const auto& [path, line] : listing.outside) {
      lines.push_back(line == 0 ? "the move table, " + ShownPath(path)
                                : std::string(kMoveTablePath) + ":" + std::to_string(line) + ": the detail id names " +
                                      ShownPath(path));
    }
    ListLines(lines, verbose, err);
  }
  if (!listing.too_long.empty()) {
    err << "velmora-publish: these detail texts are longer than the " << Grouped(kDetailTextLimit)
        << " bytes a reader shows, so the page holds the error box the reader shows there instead of them:\n";
    std::vector<std::string> lines;
    for (const auto& [path, shown_bytes] : listing.too_long) {
      lines.push_back(ShownPath(path) + " (" + Grouped(shown_bytes) + " bytes as shown)");
    }
    ListLines(lines, verbose, err);
  }
  const auto packed = std::count_if(listing.packed.begin(), listing.packed.end(),
                                    [](const PackListing::Packed& file) { return file.path != kMoveTablePath; });
  // A text too long, or one that leads outside, is packed as the error a reader meets there too.
  const auto failed = std::count_if(listing.failed.begin(), listing.failed.end(),
                                    [](const auto& file) { return file.first != kMoveTablePath; }) +
                      std::count_if(listing.outside.begin(), listing.outside.end(),
                                    [](const PackListing::Outside& file) { return file.line != 0; }) +
                      static_cast<std::ptrdiff_t>(listing.too_long.size());
  const bool table_packed = std::any_of(listing.packed.begin(), listing.packed.end(),
                                        [](const PackListing::Packed& file) { return file.path == kMoveTablePath; });
  if (table_packed) {
    err << "velmora-publish: packed the move table and the " << packed + failed << " detail texts its records name";
    if (failed > 0) err << " (" << failed << " of them as the error a reader meets there)";
  } else {
    err << "velmora-publish: packed no move table, only the error a reader meets there";
  }
  err << "; left out " << listing.left_out.size() << " other files under " << kTextFolder << "/";
  err << (verbose || listing.left_out.empty() ? "\n" : " (--verbose lists them)\n");
  if (verbose) {
    for (const auto& [path, bytes] : listing.packed)
      err << "  packed " << ShownPath(path) << " (" << bytes << " bytes)\n";
    for (const auto& [path, error] : listing.failed) {
      err << "  packed " << ShownPath(path) << " as its error box '" << DisplayText(ErrorBoxText(error.message()))
          << "'\n";
    }
    for (const auto& [path, shown_bytes] : listing.too_long) {
      err << "  packed " << ShownPath(path) << " as its error box '"
          << DisplayText(ErrorBoxText(DetailTextTooLong(shown_bytes).message())) << "'\n";
    }
    for (const std::string& path : listing.left_out) err << "  left out " << ShownPath(path) << '\n';
  }
  return listing.outside.empty();
}

}  // namespace

StoryPack ReadStoryPack(const DiskStory& disk, PackListing* listing) {
  PackListing own;
  PackListing& list = listing != nullptr ? *listing : own;
  list = {};
  PackReader reader(disk, list);
  StoryPack pack;
  std::optional<IoError> read_error;
  pack.table_opened = reader.Read(kMoveTablePath, 0, pack.table, pack.table_error, &read_error);
  if (pack.table_opened) {
    pack.table_error = std::move(read_error);
    // Every record's detail id, reached or not, by the first line that names it.
    std::map<std::string_view, std::uint32_t> ids;
    const MoveTable table(pack.table);
    for (std::uint32_t n = 0; n < table.size(); ++n) ids.emplace(DetailIdOf(table.line(n)), n + 1);
    for (const auto& [id, line] : ids) {
      std::string text;
      std::optional<IoError> error;
      std::uint64_t too_long = 0;
      if (reader.ReadDetail(DetailPath(id), line, text, error, too_long)) {
        pack.details.emplace(id, std::move(text));
      } else if (too_long != 0) {
        pack.details_too_long.emplace(id, too_long);
      } else {
        pack.detail_errors.emplace(id, std::move(*error));
      }
    }
  }
  list.left_out = reader.LeftOut();
  std::sort(list.outside.begin(), list.outside.end(),
            [](const PackListing::Outside& a, const PackListing::Outside& b) { return a.line < b.line; });
  return pack;
}

std::vector<std::string> PageParts::Files(const std::string& folder) {
  std::vector<std::string> files;
  for (const char* name : {"page.html", "page.css", "velmora-runtime.js", "velmora-runtime.wasm", "page.js"}) {
    files.push_back(PathIn(folder, name));
  }
  return files;
}

PageParts PageParts::Read(const std::string& folder) {
  const std::vector<std::string> files = Files(folder);
  PageParts parts;
  parts.html = ReadPart(files[0]);
  parts.style = ReadPart(files[1]);
  parts.runtime = ReadPart(files[2]);
  parts.module = ReadPart(files[3]);
  parts.script = ReadPart(files[4]);
  return parts;
}

std::string PageHtml(const PageParts& parts, const StoryPack& pack) {
  try {
    const std::string style = InlinePart("the page's style", parts.style, "style");
    const std::string runtime = InlinePart("the runtime's script", parts.runtime, "script");
    const std::string script = InlinePart("the page's script", parts.script, "script");
    // Nothing from elsewhere, no plug-ins, no forms: only the page's own script
    // and style run, the runtime's module may be compiled, and the page's empty
    // icon keeps a browser from asking a server for one.
    const std::string policy = "default-src 'none'; script-src " + HashSource(runtime) + " " + HashSource(script) +
                               " 'wasm-unsafe-eval'; style-src " + HashSource(style) +
                               "; img-src data:; base-uri 'none'; form-action 'none'";
    return FillPlaces("the runtime's page.html", parts.html,
                      {{"policy", policy},
                       {"style", style},
                       {"story", Base64(Gzipped(Pack(pack)))},
                       {"module", Base64(Gzipped(parts.module))},
                       {"runtime", runtime},
                       {"page", script}});
  } catch (const InlinePageError& e) {
    throw PublishError(e.what());
  }
}

std::string DefaultRuntimeFolder() {
  namespace fs = std::filesystem;
  const std::string program = ProgramFolder();
  if (program.empty()) return {};
  for (const std::string_view relative : {VELMORA_RUNTIME_FROM_PROGRAM, VELMORA_RUNTIME_FROM_BUILD}) {
    if (relative.empty()) continue;
    std::string folder = (fs::path(program) / relative).lexically_normal().string();
    if (LookUp(PathIn(folder, "page.html")).kind == FileKind::kRegular) return folder;
  }
  return {};
}

int RunPublish(const PublishRun& run, std::ostream& err) {
  try {
    const DiskStory disk(run.folder);
    const std::string runtime_folder = run.runtime_folder.empty() ? DefaultRuntimeFolder() : run.runtime_folder;
    if (runtime_folder.empty()) {
      throw PublishError(
          "no page runtime is installed or built: build with Emscripten installed, or give --runtime DIR");
    }
    PackListing listing;
    const StoryPack pack = ReadStoryPack(disk, &listing);
    // Made before the work, so that a page that cannot be written there is
    // said at once; never over the story's files or the runtime's own.
    const MoveTable table(pack.table);
    OutputRules rules = StoryOutputRules(disk, pack.table_opened ? &table : nullptr);
    rules.inputs = PageParts::Files(runtime_folder);
    ReplacingFile page(run.output, rules);
    if (page.fd() < 0) throw PublishError(page.Why());
    const PageParts parts = PageParts::Read(runtime_folder);

    // The analysis is of the very bytes the page will hold.
    MemoryStory packed = StoryOfPack(pack);
    AnalysisOptions analysis_options;
    analysis_options.explore = run.explore;
    analysis_options.exploration.folder = run.folder;
    const Analysis analysis = AnalyseStory(packed, analysis_options);
    const bool errors = TellVerdict(analysis, run.folder, run.verbose, err);

    const bool carried_all = TellPacking(listing, run.verbose, err);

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

    const std::string html = PageHtml(parts, pack);
    WritePage(page, html);
    err << "velmora-publish: wrote " << PictureControls(run.output) << " (" << html.size() << " bytes); it holds the story as it is now\n";
    return errors || !carried_all ? kExitFound : kExitClean;
  } catch (const PublishError& e) {
    err << "velmora-publish: " << e.what() << '\n';
    return kExitCannot;
  }
}

}  // namespace velmora
