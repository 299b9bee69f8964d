#pragma once

#include "tools/cli/file_system.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class DiskStory;
class MoveTable;
struct KeptFiles;

// What a tool may write over: the one rule for every file any tool writes.
// An author's output is a new name or a regular file of theirs, never a
// device, a pipe, a folder or a file that is read-only, never anything in the
// story's text/ folder, and never one of the story's own files or the run's
// own inputs, whatever name leads to them: those are known by the file's
// identity once links are followed, not by the path.
struct OutputRules {
  // The story's text/ folder, nothing under which is written; empty for none.
  std::string story_text;
  // The story's move table, then every detail text its records name, by the
  // paths the reader opens them by.
  std::vector<std::string> story_files;
  // The files the run reads besides the story, by path and, for one read
  // through a descriptor (standard input), by identity.
  std::vector<std::string> inputs;
  std::vector<FileIdentity> open_inputs;
  // No folder named text/ that holds a move/ or detail_m/ folder, whosever
  // story it is: for a file whose story the tool cannot know.
  bool no_story_text_anywhere = false;
  // A link at the name: its target is written, when that is a regular file
  // (the link stays a link); else the link is refused, as for names a tool
  // makes up itself, where a link is planted rather than the author's.
  bool follow_links = true;

  // Adds standard input to the inputs when it is a file.
  void AddStandardInput();

  // What the files above are, looked up once, at the first file placed: a
  // run that writes many files looks each story file up once, not once a file.
  mutable std::shared_ptr<const KeptFiles> kept;
};

// The rules for a run in `story`'s working folder: its text/ folder, its move
// table and, when the table could be read (`table`), every detail text a
// record of it names.
OutputRules StoryOutputRules(const DiskStory& story, const MoveTable* table);

// What writing `target` would replace or make, by the rules.
struct OutputPlace {
  std::string refusal;  // why it may not be written ("it is a folder"), or empty
  int error = 0;        // a look-up that failed, or 0
  std::string written;  // the file to write: the target with its links followed
  bool there = false;   // a file is there, to be replaced or added to
  unsigned mode = 0;    // its permission bits
  bool ok() const { return refusal.empty() && error == 0; }
};
OutputPlace PlaceOutput(const std::string& target, const OutputRules& rules);

// Whether `path`, with the links of what of it is there followed, lies in
// the story's text/ folder of `rules`.
bool InsideStoryText(const std::string& path, const OutputRules& rules);
inline constexpr char kInsideStoryText[] = "it is inside the story's text/ folder, which the reader reads";

}  // namespace velmora
