#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::testing {

// A story as the reader finds it on disk, described by bytes: the fuzz
// targets' inputs and the hostile stories the tests make. The bytes are
// parts cut at each kPartEnd; the first is the move table, and the k-th
// after it is the k-th detail text the table names (each record's field 3,
// in the order first named, an empty line's '' too). A part is a kind byte
// and the file's bytes:
//   'f' (or any byte not below)  a regular file holding the bytes
//   'm'                          no file at all
//   'd'                          a folder where the file should be
//   'l'                          a link to a file outside text/ holding the bytes
//   'n'                          a link to nothing
//   'p'                          a named pipe, which no program may wait on
//   'D'                          (the table's part only) a regular file, and a
//                                file where text/detail_m/ should be
// An empty part, and every text the table names past the last part, is 'm'.
// A text whose name cannot be made (a NUL, a name too long, a path that
// leaves the story) is not made.
inline constexpr std::string_view kPartEnd{"\0\0", 2};

// Lays the story `layout` describes out under `root`, whose text/ it
// replaces: root/text/move/mo_000.txt, root/text/detail_m/dm_*.txt, and
// root/work/, the working folder the reader starts in. Files outside text/
// go into root/outside/.
void LayOutStory(std::string_view layout, const std::filesystem::path& root);

// One part of a layout: `kind` and `bytes`, ended for the next part.
std::string LayoutPart(char kind, std::string_view bytes);

}  // namespace velmora::testing
