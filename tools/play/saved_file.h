#pragma once

#include <string>
#include <string_view>

namespace velmora {

class ReplacingFile;
struct OutputRules;

// The files velmora-play keeps for an author: choices and transcripts.

// A saved file opened for reading, sure to be a regular file so that reading
// it cannot wait; -1, with `error` saying why, when it cannot be.
int OpenSaved(const std::string& path, std::string& error);

// The whole of a saved file; throws InputError.
std::string ReadSaved(const std::string& path);

// Writes `bytes` to `file`, not yet in place: empty, or why not.
std::string FillBytes(ReplacingFile& file, std::string_view bytes);
// Writes `bytes` to `file` and puts it in place: empty, or why not.
std::string SaveBytes(ReplacingFile& file, std::string_view bytes);
// Writes `bytes` to `file`, not yet in place; says why not on stderr.
bool FillSaved(ReplacingFile& file, std::string_view bytes);
// Writes `bytes` to `file` and puts it in place; says why not on stderr.
bool WriteSaved(ReplacingFile& file, std::string_view bytes);

// Where a run in the working folder `folder` may save: nowhere in its story's
// text/, over none of its story's files, and over none of the run's own
// inputs, standard input among them when it is a file.
OutputRules SavedFileRules(const std::string& folder);

}  // namespace velmora
