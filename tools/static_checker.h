#pragma once

#include <string_view>

namespace velmora {

class Diagnostics;
class DiskStory;
class StoryFiles;

// Finds what a story's files do to the reader without playing it: line ends,
// encoding, records, targets, detail texts and event codes. `table` is the
// move table's bytes; detail texts come from `files`, each asked for once.
// With `disk`, the detail folder is listed once so that missing files cost no
// open each. The records are checked in `pieces` parts side by side, each on
// its own thread (0: as many as the table's size and the machine's cores
// make worth it); the findings are the same for any number of parts.
void CheckStatic(std::string_view table, StoryFiles& files, const DiskStory* disk, Diagnostics& out,
                 unsigned pieces = 0);

}  // namespace velmora
