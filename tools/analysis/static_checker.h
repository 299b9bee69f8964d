#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Findings;
class MemoryStory;
class MoveTable;

// Finds what a story's files do to the reader without playing it: line ends,
// encoding, records, targets, detail texts and event codes, over the story's
// move table as the reader reads it. Each detail text is read once through
// the story (which keeps it for later moves); for a story read from a folder,
// the detail folder is listed once so that missing files cost no open each.
// The records are checked in `parts` parts side by side (0: as many as the
// table's size and the machine's cores make worth it); the findings are the
// same for any number of parts.
// With `outside_unread`, the story does not open detail texts outside its
// detail folder (an editor's server opens only the story's own files): each
// record that names one is told so, as a warning, rather than what reading it
// would give.
// Returns the event keys some entry records, which the checks learnt on the way.
std::set<std::string, std::less<>> CheckStatic(MemoryStory& story, Findings& out, unsigned parts = 0,
                                               bool outside_unread = false);

// How many of the records that show a detail text its findings name.
inline constexpr std::size_t kShownBy = 3;

// The lines (from 0) of the first kShownBy records that name `detail_id`.
std::vector<std::uint32_t> RecordsShowing(const MoveTable& table, std::string_view detail_id);

// What CheckStatic finds in one detail text that reads, `text` as the reader
// shows it, named by the records at `shown_by` (as RecordsShowing gives them).
void CheckDetailText(const MoveTable& table, std::string_view detail_id, std::string_view text,
                     const std::vector<std::uint32_t>& shown_by, Findings& out);

}  // namespace velmora
