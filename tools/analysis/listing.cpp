/*
 * Turns findings and the outcome of an exploration into the text of a listing. PlaceInTable makes
 * columns of a field's byte span; PlaceInEditor falls back on its answer or recounts by the
 * editor's lines, and EditorNote compares the two. ListingLine puts place, severity and escaped
 * text on one line. StopText words why an exploration ended, and StoppedNotice builds on it.
 */
#include "tools/analysis/listing.h"

#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/explorer.h"
#include "tools/analysis/field_position.h"

#include <algorithm>
#include <cstdio>

namespace velmora {

ListedPlace PlaceInTable(const MoveTable& table, std::string_view file, std::uint32_t line, std::uint32_t field) {
  ListedPlace place{std::max<std::uint32_t>(line, 1), 1, 1};
  if (file != kMoveTablePath || line < 1 || line > table.size()) return place;
  const std::string_view text = table.line(line - 1);
  // FieldSpan counts from the start of the table, columns from the start of the line: with a line
  // starting at byte 100, a field at byte 120 is at offset 20.
  const auto start = static_cast<std::size_t>(text.data() - table.bytes().data());
  const ByteSpan bytes = FieldSpan(table, line, field);
  place.column = CharacterColumn(text, bytes.begin - start);
  place.end_column = CharacterColumn(text, bytes.end - start);
  return place;
}

ListedPlace PlaceInEditor(const MoveTable& table, const EditorLines& editor, std::string_view file, std::uint32_t line,
                          std::uint32_t field) {
  const ListedPlace reader = PlaceInTable(table, file, line, field);
  if (file != kMoveTablePath || editor.empty() || line < 1 || line > table.size()) return reader;
  const auto start = static_cast<std::size_t>(table.line(line - 1).data() - table.bytes().data());
  const ByteSpan bytes = FieldSpan(table, line, field);
  const EditorLines::Place begin = editor.At(line, bytes.begin - start);
  const EditorLines::Place end = editor.At(line, bytes.end - start);
  // The last value stays 0 when the span ends on the line it begins on, so a nonzero one marks a
  // span over several editor lines.
  return {begin.line, begin.column, end.column, end.line == begin.line ? 0 : end.line};
}

std::string EditorNote(const ListedPlace& reader, const ListedPlace& editor) {
  if (reader.line == editor.line && reader.column == editor.column) return {};
  return " (" + std::to_string(editor.line) + ":" + std::to_string(editor.column) + " in an editor)";
}

std::string ListingLine(std::string_view path, const ListedPlace& place, Severity severity, std::string_view text,
                        std::uint32_t field, std::string_view check) {
  std::string line(path);
  line.append(":").append(std::to_string(place.line)).append(":").append(std::to_string(place.column)).append(": ");
  line.append(SeverityName(severity)).append(": ").append(Escaped(text));
  if (field != 0) line.append(" [field ").append(std::to_string(field)).append("]");
  line.append(" [").append(check).append("]");
  return line;
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    // Unsigned, the UTF-8 bytes from 0x80 up pass the test below; as negative chars they would be
    // escaped.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

std::string StopText(const ExploreResult& explored) {
  const std::string after = " after " + Grouped(explored.states) + " states";
  switch (explored.stop) {
    case ExploreResult::Stop::kTime: {
      const auto ms = explored.budget.time.count();
      char seconds[32];
      // Whole seconds avoid %.3g, which would print 1200 as 1.2e+03; 1500 ms gives 1.5.
      std::snprintf(seconds, sizeof seconds, ms % 1000 == 0 ? "%.0f" : "%.3g", static_cast<double>(ms) / 1000);
      return std::string("exploration stopped at its time budget (") + seconds + " s, --explore-time)" + after;
    }
    case ExploreResult::Stop::kMemory:
      return "exploration stopped at its memory budget (" + Grouped(explored.budget.memory >> 20) +
             " MB, --explore-memory)" + after;
    case ExploreResult::Stop::kCancelled:
      return "exploration was cancelled" + after;
    case ExploreResult::Stop::kTooLarge:
      return "exploration could not start: the story has more records or event keys than a state can hold";
    case ExploreResult::Stop::kNone:
      break;
  }
  return "exploration saw every state";
}

// The clause is added whatever the stop was, so call this only when stop is not kNone: after "saw
// every state" it would contradict itself.
std::string StoppedNotice(const ExploreResult& explored) {
  return StopText(explored) + ": reachability findings are incomplete";
}

}  // namespace velmora
