#pragma once

namespace velmora {

class Diagnostics;
class MemoryStory;

// Finds what a story's files do to the reader without playing it: line ends,
// encoding, records, targets, detail texts and event codes, over the story's
// move table as the reader reads it. Each detail text is read once through
// the story (which keeps it for later moves); for a story read from a folder,
// the detail folder is listed once so that missing files cost no open each.
// The records are checked in `parts` parts side by side (0: as many as the
// table's size and the machine's cores make worth it); the findings are the
// same for any number of parts.
void CheckStatic(MemoryStory& story, Diagnostics& out, unsigned parts = 0);

}  // namespace velmora
