#pragma once

#include "engine/io_error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A story's files as the reader found them at one moment, for a page that
// has no files: the move table's bytes and each detail text's bytes exactly,
// or the error that opening or reading each raised.
struct StoryPack {
  // False when the table could not be opened: table_error says why.
  bool table_opened = true;
  std::string table;
  // With table_opened, a read that failed after `table`'s bytes.
  std::optional<IoError> table_error;
  // By detail id; an id in none of the maps is a file the folder lacks.
  std::map<std::string, std::string, std::less<>> details;
  std::map<std::string, IoError, std::less<>> detail_errors;
  // A page past the reader's bound, by its size as shown: only the box it gives is packed.
  std::map<std::string, std::uint64_t, std::less<>> details_too_long;
};

// The pack as bytes for the page, and back. Unpack throws Error when the
// bytes are not a whole pack.
std::string Pack(const StoryPack& pack);
StoryPack Unpack(std::string_view bytes);

}  // namespace velmora
