#include "tools/analysis/fixes.h"

#include "display/cp932.h"
#include "display/display_text.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Quoted(std::string_view bytes) { return "'" + DisplayText(bytes) + "'"; }

// One edit of the move table.
Fix TableFix(std::string title, ByteSpan span, std::string bytes) {
  return Fix{std::move(title), {Edit{kMoveTablePath, span, std::move(bytes)}}};
}

// The edit that makes the bytes at `span` of `table` `meant`. A field that
// holds bytes an editor cannot show (no CP932) is changed only where it
// differs: what both share at either end stays as it is, so such a byte is
// never written back as the editor's stand-in for it.
Edit Change(std::string_view table, ByteSpan span, std::string_view meant) {
  const std::string_view was = table.substr(span.begin, span.end - span.begin);
  if (!HasInvalidCp932(was)) return Edit{kMoveTablePath, span, std::string(meant)};
  // The character boundaries of each, from the start.
  const auto starts = [](std::string_view bytes) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < bytes.size(); i += DecodeCp932Char(bytes, i).size) at.push_back(i);
    at.push_back(bytes.size());
    return at;
  };
  const std::vector<std::size_t> a = starts(was), b = starts(meant);
  std::size_t front = 0;  // characters alike at the start
  while (front + 1 < a.size() && front + 1 < b.size() && a[front + 1] == b[front + 1] &&
         was.substr(a[front], a[front + 1] - a[front]) == meant.substr(b[front], b[front + 1] - b[front])) {
    ++front;
  }
  std::size_t back = 0;  // and at the end, past those
  while (back + front + 1 < a.size() && back + front + 1 < b.size()) {
    const std::size_t ea = a.size() - 1 - back, eb = b.size() - 1 - back;
    const std::string_view ca = was.substr(a[ea - 1], a[ea] - a[ea - 1]);
    const std::string_view cb = meant.substr(b[eb - 1], b[eb] - b[eb - 1]);
    if (ca != cb) break;
    ++back;
  }
  const std::size_t from = a[front], to = a[a.size() - 1 - back];
  const std::size_t meant_from = b[front], meant_to = b[b.size() - 1 - back];
  return Edit{kMoveTablePath,
              {span.begin + from, span.begin + to},
              std::string(meant.substr(meant_from, meant_to - meant_from))};
}

// "mend" where the record ends, after empty fields that fill a half-written
// entry, so that it lands in a name field: the finding is at the name field
// of the first entry the record lacks.
Fix AddMend(const Analysis& analysis, std::uint32_t i) {
  const Findings& found = analysis.findings();
  const std::uint32_t line = found.line(i);
  const MoveRecord record(analysis.table().line(line - 1));
  const FieldMeaning meaning = MeaningOf(found.field(i));
  const auto commas = static_cast<std::size_t>(
      std::max(0, static_cast<int>(EntryField(meaning.entry, FieldRole::kName)) - 1 - record.count()));
  const ByteSpan line_end = FieldSpan(analysis.table(), line, 0);
  return TableFix("Add \"mend\" after entry " + std::to_string(meaning.entry - 1), {line_end.end, line_end.end},
                  std::string(commas, ',') + "," + std::string(kMenuEnd));
}

}  // namespace

std::vector<Fix> FixesOf(const Analysis& analysis, std::uint32_t i) {
  const Findings& found = analysis.findings();
  const std::uint32_t line = found.line(i);
  // A detail text's byte-order mark, which the reader shows: the file's first three bytes.
  if (found.file(i) != kMoveTablePath && found.check(i) == Check::kByteOrderMark && line == 1) {
    return {Fix{"Remove the byte-order mark", {Edit{found.file(i), {0, kBom.size()}, ""}}}};
  }
  if (found.file(i) != kMoveTablePath || line == 0 || line > analysis.table().size()) return {};
  const ByteSpan span = FieldSpan(analysis.table(), line, found.field(i));
  switch (found.check(i)) {
    case Check::kMissingMend:
      if (found.slip_field(i) != 0 && !found.records(i).empty()) {
        // A line end broke the record off: the next line run on to it mends both.
        const std::uint32_t rest = found.records(i).front();
        const ByteSpan ends{FieldSpan(analysis.table(), line, 0).end, FieldSpan(analysis.table(), rest, 0).begin};
        return {TableFix("Join line " + std::to_string(rest) + " to this record", ends, "")};
      }
      return {AddMend(analysis, i)};
    case Check::kByteOrderMark:
      if (line != 1 || !analysis.table().bytes().starts_with(kBom)) return {};
      return {TableFix("Remove the byte-order mark", {0, kBom.size()}, "")};
    case Check::kCommaInName: {
      // The comma ends the name's field: a full-width one is text.
      const ByteSpan comma{span.end, span.end + 1};
      return {TableFix("Change ',' to '\xEF\xBC\x8C'", comma, "\x81\x43")};
    }
    case Check::kLfLineEnds: {
      // Each LF without CR on the line, a line end the reader reads too.
      Fix fix{"End the lines with CR LF", {}};
      const ByteSpan whole = FieldSpan(analysis.table(), line, 0);
      const std::string_view bytes = analysis.table().bytes();
      for (std::size_t at = bytes.find('\n', whole.begin); at != std::string_view::npos && at < whole.end;
           at = bytes.find('\n', at + 1)) {
        fix.edits.push_back(Edit{kMoveTablePath, {at, at + 1}, "\r\n"});
      }
      if (fix.edits.empty()) return {};
      return {std::move(fix)};
    }
    case Check::kIdBlank: {
      std::string_view trimmed = analysis.value(i);
      while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
      return {TableFix("Remove the blanks around " + Quoted(trimmed), span, std::string(trimmed))};
    }
    default:
      break;
  }
  if (std::optional<std::string> meant = analysis.suggestion(i)) {
    const std::string_view table = analysis.table().bytes();
    Fix fix{"Change to " + Quoted(*meant), {Change(table, span, *meant)}};
    // The same slip in the entry's alternate goes with it.
    if (const FieldMeaning meaning = MeaningOf(found.field(i)); meaning.role == FieldRole::kUsual) {
      const ByteSpan alternate = FieldSpan(analysis.table(), line, EntryField(meaning.entry, FieldRole::kAlternate));
      if (table.substr(alternate.begin, alternate.end - alternate.begin) == analysis.value(i)) {
        fix.edits.push_back(Change(table, alternate, *meant));
      }
    }
    return {std::move(fix)};
  }
  return {};
}

}  // namespace velmora
