#include "engine/disk_story.h"

#include "engine/detail_text.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"
#include "engine/story_file.h"
#include "engine/story_paths.h"
#include "engine/move_record.h"

namespace velmora {
namespace {

// FirstField(line) == id, without looking for the comma: the hot path of every move.
bool HasId(std::string_view line, std::string_view id) {
  return line.starts_with(id) && (line.size() == id.size() || line[id.size()] == ',');
}

}  // namespace

DiskStory::DiskStory(std::string working_folder) : working_folder_(std::move(working_folder)) {}

std::string DiskStory::Resolve(std::string_view relative) const {
  if (working_folder_.empty()) return std::string(relative);
  std::string path = working_folder_;
  if (path.back() != '/') path.push_back('/');
  path.append(relative);
  return path;
}

void DiskStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  LineReader reader = LineReader::Open(Resolve(kMoveTablePath));
  // A field holds no comma, so such an id matches no line; the file is still read.
  const bool can_match = id.find(',') == std::string_view::npos;
  std::string_view line;
  while (reader.Next(line)) {
    if (!can_match) continue;
    if (HasId(line, id)) visit(line);
  }
}

std::string DiskStory::DetailFile(std::string_view detail_id) const {
  std::string path = Resolve(DetailPath(detail_id));
  if (path.find('\0') == std::string::npos && !StaysInside(path, Resolve(kTextFolderPath))) {
    throw IoError::FromSystem(kAccessDeniedError, path);
  }
  return path;
}

std::string DiskStory::DetailText(std::string_view detail_id) {
  return ReadDetailText(DetailFile(detail_id));
}

}  // namespace velmora
