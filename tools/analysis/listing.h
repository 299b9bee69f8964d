#pragma once

#include "engine/error.h"
#include "tools/analysis/findings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class EditorLines;
struct ExploreResult;
class MoveTable;

// Where a finding is as people count: its line from 1, and its field's
// columns from 1 in characters of the decoded line (a two-byte CP932
// character counts one). Off the move table, and for a whole file, 1:1.
struct ListedPlace {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::uint32_t end_column = 1;
  std::uint32_t end_line = 0;  // the line `end_column` is on, when another: only in an editor
  bool operator==(const ListedPlace&) const = default;
};
ListedPlace PlaceInTable(const MoveTable& table, std::string_view file, std::uint32_t line, std::uint32_t field);
// The same place as an editor counts lines, which an LF without CR ends too.
ListedPlace PlaceInEditor(const MoveTable& table, const EditorLines& editor, std::string_view file, std::uint32_t line,
                          std::uint32_t field);
// What a listing adds to a place when an editor has it elsewhere: " (17:3 in an editor)", or nothing.
std::string EditorNote(const ListedPlace& reader, const ListedPlace& editor);

// One finding as a line of a listing, as compilers write theirs:
// PATH:LINE:COLUMN: severity: text [field N] [check], control characters
// escaped; the field is named only for a field of a record.
std::string ListingLine(std::string_view path, const ListedPlace& place, Severity severity, std::string_view text,
                        std::uint32_t field, std::string_view check);

// Control characters as \n, \t, \r or \xNN, so that a finding stays on its line.
std::string Escaped(std::string_view utf8);

// What stopped an exploration cut short, and when: "exploration stopped at its
// time budget (10 s, --explore-time) after 1,234 states".
std::string StopText(const ExploreResult& explored);
// What the tools say when an exploration stopped at its budget.
std::string StoppedNotice(const ExploreResult& explored);

}  // namespace velmora
