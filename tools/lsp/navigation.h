#pragma once

#include "tools/analysis/field_position.h"
#include "tools/lsp/text_document.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {
class Analysis;
class MemoryStory;
class MoveTable;
}  // namespace velmora

namespace velmora::lsp {

// What a field of a move record is to the reader.
enum class Role { kNone, kId, kDetail, kName, kTarget, kEvent, kAlternate, kUnread };

// The field of a move record at a place in the table.
struct Place {
  std::uint32_t line = 0;  // from 1; 0 when the place is past what the reader reads
  std::uint32_t field = 0;
  ByteSpan span;
  std::string_view value;
  Role role = Role::kNone;
  int entry = 0;      // from 1 for the fields of the ten entries the reader reads, else 0
  bool read = false;  // whether the reader reads it: not after "mend", nor past field 44
};
Place PlaceAt(const MoveTable& table, std::size_t offset);

// The move table of one story as last checked, with the editor's positions.
struct StoryView {
  MemoryStory& story;  // over exactly the document's bytes
  const TextDocument& text;
  const std::string& uri;
  const std::string& root;
};

nlohmann::json RangeOf(const TextDocument& text, ByteSpan span);

// The answers to the requests on a move table, in the protocol's shapes.
nlohmann::json Definition(const StoryView& view, Position at);
nlohmann::json References(const StoryView& view, Position at, bool declarations);
nlohmann::json Hover(const StoryView& view, Position at);
nlohmann::json DocumentSymbols(const StoryView& view);
nlohmann::json Completion(const StoryView& view, Position at);
// Quick fixes for the findings of `current`, the analysis of the text the
// editor holds, whose lines the range touches, from what each finding names
// and suggests; `published` holds the diagnostic each cause was published
// as, which a fix names as the one it resolves.
nlohmann::json CodeActions(const StoryView& view, Position from, Position to, const Analysis& current,
                           const std::unordered_map<std::uint32_t, nlohmann::json>& published);

// Quick fixes for the findings of `analysis` in the detail text `file` (the
// path as the reader names it, decoded), open as `text` at `uri`, whose
// lines the range touches.
nlohmann::json DetailCodeActions(const TextDocument& text, const std::string& uri, std::string_view file, Position from,
                                 Position to, const Analysis& analysis);

// The first `lines` lines of a detail text as people read them, or why it cannot be read.
std::string DetailPreview(MemoryStory& story, std::string_view detail_id, int lines);

}  // namespace velmora::lsp
