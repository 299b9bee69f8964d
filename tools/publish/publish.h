#pragma once

#include "web/story_pack.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class DiskStory;

// Why a page cannot be made at all, as the author is told.
class PublishError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What publishing packed of the story's files and what it left out, each
// by the path the reader names it by.
struct PackListing {
  struct Packed {
    std::string path;
    std::size_t bytes;
  };
  // A path the page must not read: its links lead outside the story's text/
  // folder. `line` is the first record that names it (0 for the table).
  struct Outside {
    std::string path;
    std::uint32_t line;
  };
  std::vector<Packed> packed;
  // Packed as the error a reader meets there: missing, a folder, unreadable.
  std::vector<std::pair<std::string, IoError>> failed;
  // Packed as the box a reader shows for a page past the bound: the page's size as shown.
  std::vector<std::pair<std::string, std::uint64_t>> too_long;
  std::vector<Outside> outside;
  // Whatever else lies under text/: no record names it.
  std::vector<std::string> left_out;
};

// The story as the reader finds it now: the move table's bytes and exactly
// the detail texts its records name, each as the reader shows it, or the
// error reading it raises (a pipe's included, which the reader never waits
// on), or past the bound the size the reader's box gives. A file whose links
// lead outside the story's text/ folder is never read: the page meets it as
// a file it may not open. `listing`, when given, says what went where.
StoryPack ReadStoryPack(const DiskStory& disk, PackListing* listing = nullptr);

// What a page is made of besides the story, as the runtime's folder holds it.
struct PageParts {
  std::string html;     // the page, with {{policy}}, {{style}}, {{story}}, {{module}}, {{runtime}}, {{page}}
  std::string style;    // page.css
  std::string runtime;  // the runtime's JavaScript glue
  std::string module;   // the runtime's WebAssembly module
  std::string script;   // page.js

  // Throws PublishError when a file is missing or cannot be read.
  static PageParts Read(const std::string& folder);
  // The files of the runtime's folder that Read reads.
  static std::vector<std::string> Files(const std::string& folder);
};

// The one HTML file: the parts and the story inlined, the story and the
// module as base64 data, and a Content Security Policy that lets run only
// the page's own script and style. Throws PublishError when a part would
// end its element early.
std::string PageHtml(const PageParts& parts, const StoryPack& pack);

// What one run of velmora-publish is asked to do.
struct PublishRun {
  std::string folder = ".";
  std::string output;
  std::string runtime_folder;  // empty: the installed runtime, else the build's
  bool force = false;
  bool explore = true;
  bool verbose = false;  // list every file packed and left out
};

// Checks, packs and writes the page, telling the author on `err` what it
// found; returns the exit status.
int RunPublish(const PublishRun& run, std::ostream& err);

// The runtime's folder: the installed one beside the program, else the one
// of the build the program was made in; empty when neither is there.
std::string DefaultRuntimeFolder();

}  // namespace velmora
