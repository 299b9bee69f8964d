#pragma once

#include "engine/story.h"

#include <string>

namespace velmora {

// The story as the reader finds it: every call opens the file, reads it to
// the end and closes it, so edits show at the next move.
class DiskStory : public Story {
 public:
  // `working_folder` empty means the process's current folder.
  explicit DiskStory(std::string working_folder = {});

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
  std::string DetailText(std::string_view detail_id) override;

  // The path handed to the system for a path relative to the working folder.
  std::string Resolve(std::string_view relative) const;
  // The path of a detail text, resolved. Throws the access-denied IoError
  // where the system would take it outside the story's text/ folder, as the
  // page meets such a path.
  std::string DetailFile(std::string_view detail_id) const;

 private:
  std::string working_folder_;
};

}  // namespace velmora
