#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class MoveTable;

// Where the places of a move table are for an editor, which ends a line at
// an LF without CR too, where the reader reads on: the reader's own places
// wherever no such LF comes before them.
class EditorLines {
 public:
  // A line and a column, both from 1, the column in characters of the decoded line.
  struct Place {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const Place&) const = default;
  };

  EditorLines() = default;
  // `lines`: the table's lines (from 1) that hold an LF without CR.
  EditorLines(const MoveTable& table, std::vector<std::uint32_t> lines);

  // Whether every place is the reader's own.
  bool empty() const { return lines_.empty(); }
  // The reader's lines (from 1) that hold an LF without CR, in order.
  const std::vector<std::uint32_t>& lines() const { return lines_; }
  // Whether reader line `line` (from 1) holds an LF without CR.
  bool Holds(std::uint32_t line) const { return std::binary_search(lines_.begin(), lines_.end(), line); }
  // The editor's place of byte `offset` of the table's line `line` (from 1).
  Place At(std::uint32_t line, std::size_t offset) const;
  // The editor's line that reader line `line` (from 1) starts on.
  std::uint32_t LineOf(std::uint32_t line) const { return line + Before(line); }

 private:
  // The LFs without CR in the lines before `line`.
  std::uint32_t Before(std::uint32_t line) const;

  const MoveTable* table_ = nullptr;
  std::vector<std::uint32_t> lines_;    // in order
  std::vector<std::uint32_t> counted_;  // the LFs in lines_[0] to lines_[k - 1]
};

// A line of the table as a finding's text names it: with the editor's line
// beside it where an LF without CR before makes them differ ("16 (17 in an editor)").
std::string LineText(const EditorLines& editor, std::uint32_t line);

}  // namespace velmora
