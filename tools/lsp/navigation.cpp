/*
 * Answers an editor's requests about a story's move table: definitions, references, hovers,
 * symbols, completions and quick fixes. The requests made at one position follow the same path:
 * the position becomes a byte offset, PlaceAt finds the record's line, field and role there, and a
 * switch on the role picks the JSON to build. What they tell about other records comes from walks
 * over the same table, mostly through ForEachTableEntry. Quick fixes skip PlaceAt and pick the
 * analysis findings whose lines the range touches. Table indexes count from 0 while lines in
 * places, findings and spans count from 1, so most steps between them add or take away 1.
 */
#include "tools/lsp/navigation.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/conversion_error.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "engine/text_set.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/fixes.h"
#include "tools/cli/file_system.h"
#include "tools/lsp/story_files.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmora::lsp {
namespace {

using nlohmann::json;

// More places than this in a hover are summed up as a count.
constexpr std::size_t kListedPlaces = 8;
// More completion items than this make the list incomplete: the editor asks again as the author types.
constexpr std::size_t kMaxItems = 500;
// Lines of a detail text a hover shows; DetailPreview puts an ellipsis on a line of its own when
// more text follows.
constexpr int kPreviewLines = 6;

// The protocol's symbol and completion kinds that fit the fields.
constexpr int kSymbolKey = 20;
constexpr int kItemKeyword = 14;
constexpr int kItemFile = 17;
constexpr int kItemReference = 18;
constexpr int kItemEvent = 23;

std::string Quoted(std::string_view bytes) { return "'" + DisplayText(bytes) + "'"; }

// read() is asked before the role, so a field the reader passes over is kUnread whatever role its
// position would give it. The usual target becomes kTarget here, and the return after the switch
// covers a value outside the enumerators.
Role RoleOf(const FieldMeaning& meaning) {
  if (!meaning.read()) return Role::kUnread;
  switch (meaning.role) {
    case FieldRole::kId:
      return Role::kId;
    case FieldRole::kDetail:
      return Role::kDetail;
    case FieldRole::kUnread:
      return Role::kUnread;
    case FieldRole::kName:
      return Role::kName;
    case FieldRole::kUsual:
      return Role::kTarget;
    case FieldRole::kEvent:
      return Role::kEvent;
    case FieldRole::kAlternate:
      return Role::kAlternate;
  }
  return Role::kUnread;
}

// `line` counts from 1, so callers that hold a table index pass n + 1.
json LocationOf(const StoryView& view, std::uint32_t line, std::uint32_t field) {
  return {{"uri", view.uri}, {"range", RangeOf(view.text, FieldSpan(view.story.table(), line, field))}};
}

// Calls visit(line from 1, entry) for every entry the reader builds a menu from.
template <typename Visit>
void ForEachTableEntry(const MoveTable& table, Visit&& visit) {
  // An empty line holds no record and is skipped, yet still counts: the visitor gets n + 1, the
  // line's own number, not the number of records seen so far.
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    if (table.line(n).empty()) continue;
    const MoveRecord record(table.line(n));
    ForEachEntry(record, [&](const MenuEntry& entry) {
      // Ghost entries stop here, so event uses, references and the offered event codes all leave
      // them out in the same way.
      if (!entry.ghost) visit(n + 1, entry);
    });
  }
}

// Turns the engine's exception into an empty result, so that one unreadable detail text does not
// end a whole hover or symbol list. `error` is written only on failure, and exceptions that are
// not an Error still pass through.
std::optional<std::string> DetailTextOf(MemoryStory& story, std::string_view detail_id, std::string& error) {
  try {
    return story.DetailText(detail_id);
  } catch (const Error& e) {
    error = ErrorText(e);
    return std::nullopt;
  }
}

// Gives an empty string both when the text cannot be read and when its first line is empty; Item
// and DocumentSymbols then leave the detail out. With no line break in the text, find gives npos
// and substr keeps all of it.
std::string FirstLine(MemoryStory& story, std::string_view detail_id) {
  std::string error;
  const auto text = DetailTextOf(story, detail_id, error);
  if (!text) return {};
  return DisplayText(std::string_view(*text).substr(0, text->find("\r\n")));
}

// Returns the whole hover object, not just its contents, so Hover can add the range to it.
json Markup(const std::string& text) { return {{"contents", {{"kind", "plaintext"}, {"value", text}}}}; }

// Where entries record and test one event key.
struct EventUse {
  std::vector<std::pair<std::uint32_t, int>> recorded, tested;  // (line, entry from 1)
};

// Compares keys and not whole codes, so entries that record an event and entries that test it are
// gathered together, whatever their flags. The lists come out in table order.
EventUse UsesOf(const MoveTable& table, std::string_view key) {
  EventUse use;
  ForEachTableEntry(table, [&](std::uint32_t line, const MenuEntry& e) {
    // `key` may itself come from the classification of the hovered code, so both sides of the
    // comparison have gone through the same split into key and flag.
    const EventCode code = ClassifyEventCode(e.event);
    if (code.kind == EventCode::Kind::kNone || code.key != key) return;
    (code.kind == EventCode::Kind::kRecords ? use.recorded : use.tested).emplace_back(line, e.number);
  });
  return use;
}

// With 11 places, the first 8 are written out and " and 3 more" follows; with exactly 8, nothing
// is added. An empty list gives an empty string, which EventHover replaces with words of its own.
std::string PlacesText(const std::vector<std::pair<std::uint32_t, int>>& places) {
  std::string text;
  for (std::size_t k = 0; k < std::min(places.size(), kListedPlaces); ++k) {
    if (k > 0) text += ", ";
    text += "line " + std::to_string(places[k].first) + " entry " + std::to_string(places[k].second);
  }
  if (places.size() > kListedPlaces) text += " and " + std::to_string(places.size() - kListedPlaces) + " more";
  return text;
}

// Tells what taking an entry with this event code does, and then where else in the table the same
// key turns up. The cases run from the ones that stop early to the ordinary ones, so each test may
// rely on those before it.
std::string EventHover(const MoveTable& table, std::string_view event) {
  const EventCode code = ClassifyEventCode(event);
  if (code.kind == EventCode::Kind::kNone) {
    return "\"none\": the entry carries no event and always leads to its usual target";
  }
  const std::string_view key = code.key;
  std::string text = "event code " + Quoted(event) + ": key " + Quoted(key) + ", flag " +
                     (code.flag.empty() ? std::string("(none)") : Quoted(code.flag));
  // A key that is not a number leaves before code.number is used. The error is built from the same
  // ConversionError type the engine has, so the hover words it as ErrorText would.
  if (!code.is_number) {
    return text + "\ntaking the entry raises the error '" + ErrorText(ConversionError(key)) +
           "': nothing is recorded and no move is made";
  }
  const std::int32_t number = code.number;
  text += "\nevent number " + std::to_string(number);
  // The range is tested before the flag, because a number outside 1 to 10 is not recorded even
  // when its flag asks for it: 11 gives the "full event!!" text, 0 the "below 1" text, and only 1
  // to 10 reach the flag.
  if (number > EventTable::kSlots) {
    text += ": above 10, so taking the entry shows \"full event!!\" and records nothing";
  } else if (number < 1) {
    text += ": below 1, so it is never recorded";
  } else if (code.kind == EventCode::Kind::kRecords) {
    text += ": taking the entry records it as ended";
  } else {
    text += ": the entry only tests it (only the flag 'e' records)";
  }
  // The hovered entry is itself part of these lists when the walk visits it, which is why an empty
  // list of tests reads "nowhere else".
  const EventUse use = UsesOf(table, key);
  text += "\nrecorded at: " + (use.recorded.empty() ? std::string("nowhere") : PlacesText(use.recorded));
  text += "\ntested at: " + (use.tested.empty() ? std::string("nowhere else") : PlacesText(use.tested));
  return text;
}

std::string MoveHover(const StoryView& view, std::string_view id, Role role) {
  const MoveTable& table = view.story.table();
  const MoveTable::Move move = table.FindMove(id);
  if (move.first == MoveTable::kNone) {
    // Only a target or alternate can be taken, so the consequence of a missing move is left out
    // when the place is a record's own id.
    return "no record has move id " + Quoted(id) +
           (role == Role::kId ? std::string() : ": taking the entry changes nothing");
  }
  std::size_t records = 0;
  // Follows the chain of records with this id from the first to kNone, counting each one.
  for (std::uint32_t n = move.first; n != MoveTable::kNone; n = table.NextRecord(n)) ++records;
  std::string text = "move " + Quoted(id) + ", line " + std::to_string(move.last + 1);
  if (records > 1) text += " (the last of its " + std::to_string(records) + " records, the one the reader shows)";
  const std::string_view detail = DetailIdOf(table.line(move.last));
  return text + "\n\n" + DetailPreview(view.story, detail, kPreviewLines);
}

bool IsRegularFile(const std::string& path) { return LookUp(path).kind == FileKind::kRegular; }

// Ids people can type and read back: those that decode to text.
bool Typable(std::string_view bytes) { return !bytes.empty() && !HasInvalidCp932(bytes); }

// `range` covers the whole field, so accepting an item replaces what the field held and does not
// insert beside it. The new text is the decoded label, not the raw bytes, and that is why only ids
// that pass Typable come here.
json Item(std::string_view bytes, int kind, const std::string& detail, const json& range) {
  const std::string label = DisplayText(bytes);
  json item = {{"label", label}, {"kind", kind}, {"textEdit", {{"range", range}, {"newText", label}}}};
  if (!detail.empty()) item["detail"] = detail;
  return item;
}

// Every detail id the detail folder holds a text for, in order, then every
// other one a record names.
std::vector<std::string> DetailIdsFor(const StoryView& view) {
  std::vector<std::string> listed;
  int error = 0;
  for (const std::string& name : FolderNames(view.root + "/text/detail_m", error)) {
    // The prefix takes 3 bytes and the suffix 4, so a name must be longer than 7 to leave an id
    // between them. A name of 10 bytes gives substr(3, 3), an id of 3 bytes.
    if (name.size() > 7 && name.starts_with("dm_") && name.ends_with(kDetailPathSuffix)) {
      listed.emplace_back(name.substr(3, name.size() - 7));
    }
  }
  std::sort(listed.begin(), listed.end());
  // Adding starts only once `listed` is complete and sorted: the set keeps views, and growing or
  // sorting the vector afterwards would move the strings they point into.
  TextSet ids;
  for (const std::string& id : listed) ids.Add(id);
  const MoveTable& table = view.story.table();
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    if (!table.line(n).empty()) ids.Add(DetailIdOf(table.line(n)));
  }
  // Copies: the set's texts are views, some into `listed`.
  return {ids.texts().begin(), ids.texts().end()};
}

// The event codes to offer, each with what it is: "none", those the table
// uses, then NNNe for each event number no entry uses yet.
std::vector<std::pair<std::string, std::string>> EventCodesFor(const MoveTable& table) {
  // Adding "none" first keeps it at the head of the offered list; the codes of the table follow in
  // the order they are met, each once.
  TextSet codes;
  codes.Add(kNoEvent);
  // One place more than there are slots, so an event number is its own index and place 0 stays
  // unused.
  std::vector<bool> used(EventTable::kSlots + 1, false);
  ForEachTableEntry(table, [&](std::uint32_t, const MenuEntry& e) {
    codes.Add(e.event);
    const EventCode code = ClassifyEventCode(e.event);
    // The bounds guard the index into `used`. Recording and testing both count as a use, so a
    // number that is only tested is not offered as new.
    if (code.is_number && code.number >= 1 && code.number <= EventTable::kSlots) {
      used[static_cast<std::size_t>(code.number)] = true;
    }
  });
  std::vector<std::pair<std::string, std::string>> offered;
  for (const std::string_view code : codes.texts()) {
    offered.emplace_back(code, code == kNoEvent ? "no event" : "used in the table");
  }
  for (int n = 1; n <= EventTable::kSlots; ++n) {
    if (used[static_cast<std::size_t>(n)]) continue;
    const std::string number = std::to_string(n);
    // Pads the number to three digits and adds the recording flag: 3 becomes "003e" and 10 becomes
    // "010e".
    offered.emplace_back(std::string(3 - number.size(), '0') + number + "e", "an event no entry uses yet");
  }
  return offered;
}

}  // namespace

// Finds the field under a byte offset. Past the lines the reader reads, line stays 0 and the other
// members keep their defaults, so callers can test either the line or the role, which is then
// kNone.
Place PlaceAt(const MoveTable& table, std::size_t offset) {
  Place place;
  place.line = LineAt(table, offset);
  if (place.line == 0) return place;
  const std::string_view line = table.line(place.line - 1);
  // The line is a view into the table's own bytes, so the distance between the two pointers is the
  // line's offset in the table. FieldAt needs an offset within the line, hence the subtraction
  // below.
  const auto start = static_cast<std::size_t>(line.data() - table.bytes().data());
  place.field = FieldAt(line, offset - start);
  place.span = FieldSpan(table, place.line, place.field);
  place.value = table.bytes().substr(place.span.begin, place.span.end - place.span.begin);
  const FieldMeaning meaning = MeaningOf(place.field);
  place.role = RoleOf(meaning);
  // The entry number is kept only for a field that is read by its position; an unread field keeps
  // 0, and the check against the entry count below then passes it by.
  if (meaning.read()) place.entry = meaning.entry;
  place.read = place.role != Role::kUnread;
  // A field can have an entry's position and still lie after the record's last entry. If the
  // record has 3 entries, a field of entry 4 keeps its role but gets read = false; Hover looks at
  // `read`, while the requests that look only at the role still answer there.
  if (place.entry > 0) place.read = place.entry <= EntryCount(MoveRecord(line));
  return place;
}

// The span must be in bytes of this very text; PositionOf turns each end into the editor's line
// and character.
nlohmann::json RangeOf(const TextDocument& text, ByteSpan span) {
  const Position a = text.PositionOf(span.begin);
  const Position b = text.PositionOf(span.end);
  return {{"start", {{"line", a.line}, {"character", a.character}}},
          {"end", {{"line", b.line}, {"character", b.character}}}};
}

// Never fails for an unreadable text: the reason takes the place of the preview, after the file
// name. The name is what follows the last slash, and with no slash npos + 1 is 0, which keeps the
// whole path.
std::string DetailPreview(MemoryStory& story, std::string_view detail_id, int lines) {
  const std::string name = DisplayText(DetailPath(detail_id).substr(DetailPath(detail_id).rfind('/') + 1));
  std::string error;
  const auto text = DetailTextOf(story, detail_id, error);
  if (!text) return name + " cannot be read: " + error;
  std::string shown = TerminalText(*text);
  std::size_t end = 0;
  for (int k = 0; k < lines && end != std::string::npos; ++k) end = shown.find('\n', end == 0 ? 0 : end + 1);
  // The text is marked as cut only if something follows the newline found; one that ends right
  // there is shown without an ellipsis.
  if (end != std::string::npos && end + 1 < shown.size()) shown = shown.substr(0, end) + "\n…";
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return name + ":\n" + shown;
}

// Null means the place has nothing to go to. An event is different: a key that no entry records
// gives an empty array, and only "none" gives null.
nlohmann::json Definition(const StoryView& view, Position at) {
  const MoveTable& table = view.story.table();
  const Place place = PlaceAt(table, view.text.OffsetOf(at));
  switch (place.role) {
    case Role::kId:
    case Role::kTarget:
    case Role::kAlternate: {
      const MoveTable::Move move = table.FindMove(place.value);
      if (move.first == MoveTable::kNone) return nullptr;
      // Goes to the last record with the id, the one the reader shows, so asking on an earlier
      // duplicate leads to the later one.
      return LocationOf(view, move.last + 1, kIdField);
    }
    case Role::kDetail: {
      // The id is checked before it is made into a path, so an id that names something outside the
      // detail folder is not looked up on disk at all.
      if (!InsideDetailFolder(place.value)) return nullptr;
      const std::string file = DetailFile(view.root, place.value);
      if (!IsRegularFile(file)) return nullptr;
      // The target is another document, so the range is the empty one at its start and owes
      // nothing to view.text.
      return {{"uri", UriOfPath(file)},
              {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}};
    }
    case Role::kEvent: {
      if (place.value == kNoEvent) return nullptr;
      json places = json::array();
      // An event's definition is where it gets recorded, so asking on an entry that only tests it
      // leads to those that record it. There may be several.
      for (const auto& [line, entry] : UsesOf(table, EventKey(place.value)).recorded) {
        places.push_back(LocationOf(view, line, EntryField(entry, FieldRole::kEvent)));
      }
      return places;
    }
    default:
      return nullptr;
  }
}

// Null is for places that have no references, such as a name or a detail id; an event or a move id
// with none gets an empty array.
nlohmann::json References(const StoryView& view, Position at, bool declarations) {
  const MoveTable& table = view.story.table();
  const Place place = PlaceAt(table, view.text.OffsetOf(at));
  json found = json::array();
  if (place.role == Role::kEvent) {
    if (place.value == kNoEvent) return found;
    const std::string_view key = EventKey(place.value);
    ForEachTableEntry(table, [&](std::uint32_t line, const MenuEntry& e) {
      // Recording and testing entries go into one list in table order, where UsesOf would keep
      // them apart. "none" is ruled out before its key is taken, so it cannot match an event.
      if (e.event != kNoEvent && EventKey(e.event) == key) found.push_back(LocationOf(view, line, e.event_field()));
    });
    return found;
  }
  if (place.role != Role::kId && place.role != Role::kTarget && place.role != Role::kAlternate) return nullptr;
  const std::string_view id = place.value;
  if (declarations) {
    // Find gives the first record with the id and NextRecord the later ones, so every duplicate is
    // listed as a declaration, not just the one shown.
    for (std::uint32_t n = table.Find(id); n != MoveTable::kNone; n = table.NextRecord(n)) {
      found.push_back(LocationOf(view, n + 1, kIdField));
    }
  }
  // Every entry that leads there, even one with no name, which the reader
  // cannot take but an author renaming the move must see; "none" never
  // leads to the alternate.
  ForEachTableEntry(table, [&](std::uint32_t line, const MenuEntry& e) {
    // Two separate tests: an entry whose usual target and alternate are both this id gives two
    // locations, one for each field.
    if (e.usual == id) found.push_back(LocationOf(view, line, e.usual_field()));
    if (e.event != kNoEvent && e.alternate == id) found.push_back(LocationOf(view, line, e.alternate_field()));
  });
  return found;
}

// The switch words the field by its role, and the test on `read` afterwards has the last say.
nlohmann::json Hover(const StoryView& view, Position at) {
  const MoveTable& table = view.story.table();
  const Place place = PlaceAt(table, view.text.OffsetOf(at));
  if (place.line == 0) return nullptr;
  std::string text;
  switch (place.role) {
    case Role::kId:
    case Role::kTarget:
    case Role::kAlternate:
      text = MoveHover(view, place.value, place.role);
      break;
    case Role::kDetail:
      text = "detail id " + Quoted(place.value) + "\n\n" + DetailPreview(view.story, place.value, kPreviewLines);
      break;
    case Role::kEvent:
      text = EventHover(table, place.value);
      break;
    case Role::kName:
      text = place.value == kMenuEnd ? std::string("\"mend\" ends the record's entries")
                                     : "entry " + std::to_string(place.entry) + ": " + Quoted(place.value);
      break;
    default:
      break;
  }
  // Replaces whatever the switch wrote, since a field the reader never gets to has no effect in
  // play. Fields with the role kUnread got no text in the switch and are worded here too.
  if (!place.read) {
    text = "field " + std::to_string(place.field) + " is not read by the reader" +
           (place.entry > 0 ? std::string(": it comes after \"mend\"") : std::string());
  }
  if (text.empty()) return nullptr;
  json hover = Markup(text);
  hover["range"] = RangeOf(view.text, place.span);
  return hover;
}

// Lists each record, duplicates included, with the first line of its detail text beside it. Tag 1
// is the protocol's "deprecated", which editors commonly strike through; it goes on a record that
// a later one with the same id replaces.
nlohmann::json DocumentSymbols(const StoryView& view) {
  const MoveTable& table = view.story.table();
  json symbols = json::array();
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    const std::string_view line = table.line(n);
    if (line.empty()) continue;
    const std::string name = DisplayText(FirstField(line));
    // The protocol does not allow an empty symbol name, so a record with an empty id is listed as
    // two quotes.
    json symbol = {{"name", name.empty() ? std::string("''") : name},
                   {"kind", kSymbolKey},
                   {"range", RangeOf(view.text, FieldSpan(table, n + 1, 0))},
                   {"selectionRange", RangeOf(view.text, FieldSpan(table, n + 1, kIdField))}};
    const std::string detail = FirstLine(view.story, DetailIdOf(line));
    if (!detail.empty()) symbol["detail"] = detail;
    // A record another one with its id follows is never what the reader shows.
    if (table.NextRecord(n) != MoveTable::kNone) symbol["tags"] = json::array({1});
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

// Offers values for the field under the cursor, chosen by its role: move ids for the two targets,
// detail ids, event codes, or "mend" for a name. A record's own id gets no items, as there is
// nothing existing to choose from.
nlohmann::json Completion(const StoryView& view, Position at) {
  const MoveTable& table = view.story.table();
  const std::size_t offset = view.text.OffsetOf(at);
  const Place place = PlaceAt(table, offset);
  json items = json::array();
  bool incomplete = false;
  if (place.line == 0) return {{"isIncomplete", false}, {"items", items}};
  // Only the part of the field before the cursor filters, though the range below covers the whole
  // field. In a field "012" with the cursor after "01", ids that begin with "01" are offered and
  // the chosen one replaces all of "012".
  const std::string_view prefix = place.value.substr(0, std::min(place.value.size(), offset - place.span.begin));
  const json range = RangeOf(view.text, place.span);
  const auto add = [&](std::string_view bytes, int kind, const std::string& detail) {
    if (!bytes.starts_with(prefix) || !Typable(bytes)) return;
    // The list is called incomplete only when a further match turns up: exactly 500 matches are a
    // complete list, and the 501st sets the flag and is dropped.
    if (items.size() >= kMaxItems) {
      incomplete = true;
      return;
    }
    items.push_back(Item(bytes, kind, detail, range));
  };
  switch (place.role) {
    case Role::kTarget:
    case Role::kAlternate:
      table.ForEachMove([&](MoveTable::Move move) {
        // This walk has no way to stop early, so once the list is full the remaining moves are
        // passed over without reading their texts.
        if (incomplete) return;
        const std::string_view id = table.id(move.first);
        // The same test as in `add`, made earlier: FirstLine is an argument of that call, so
        // without this the detail text of each rejected move would be read for nothing.
        if (!id.starts_with(prefix) || !Typable(id)) return;
        add(id, kItemReference, FirstLine(view.story, DetailIdOf(table.line(move.last))));
      });
      break;
    case Role::kDetail: {
      for (const std::string& id : DetailIdsFor(view)) {
        // The missing-field marker can get among the ids through records that name no detail, and
        // is not an id to choose.
        if (id != kMissingField) add(id, kItemFile, FirstLine(view.story, id));
      }
      break;
    }
    case Role::kEvent:
      for (const auto& [code, detail] : EventCodesFor(table)) add(code, kItemEvent, detail);
      break;
    case Role::kName:
      add(kMenuEnd, kItemKeyword, "ends the record's entries");
      break;
    default:
      break;
  }
  return {{"isIncomplete", incomplete}, {"items", items}};
}

}  // namespace velmora::lsp

namespace velmora::lsp {
namespace {

// A fix of the analysis as the protocol's quick fix, its edits of the move
// table in the editor's text.
json Action(const StoryView& view, const Fix& fix, const json& diagnostic) {
  json edits = json::array();
  for (const Edit& e : fix.edits) {
    // A fix may hold edits of other files, but their spans would mean nothing in view.text, so
    // only those of the move table are kept.
    if (e.file == kMoveTablePath)
      edits.push_back({{"range", RangeOf(view.text, e.span)}, {"newText", DisplayText(e.bytes)}});
  }
  return {{"title", fix.title},
          {"kind", "quickfix"},
          {"diagnostics", json::array({diagnostic})},
          {"isPreferred", true},
          {"edit", {{"changes", {{view.uri, edits}}}}}};
}

}  // namespace

// The counterpart of CodeActions for a detail text. It needs no table to find lines: a finding's
// line less 1 is compared directly with the editor's.
nlohmann::json DetailCodeActions(const TextDocument& text, const std::string& uri, std::string_view file, Position from,
                                 Position to, const Analysis& analysis) {
  const Findings& found = analysis.findings();
  json actions = json::array();
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (found.file(i) != file || found.line(i) == 0 || found.line(i) - 1 < from.line ||
        found.line(i) - 1 > std::max(from.line, to.line)) {
      continue;
    }
    for (const Fix& fix : FixesOf(analysis, i)) {
      json edits = json::array();
      for (const Edit& e : fix.edits) {
        if (e.file == file) edits.push_back({{"range", RangeOf(text, e.span)}, {"newText", DisplayText(e.bytes)}});
      }
      // A fix that changes only other files would be an action that does nothing in this text, so
      // it is left out.
      if (edits.empty()) continue;
      actions.push_back({{"title", fix.title},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({json{{"code", NameOf(found.check(i))}}})},
                         {"isPreferred", true},
                         {"edit", {{"changes", {{uri, edits}}}}}});
    }
  }
  return actions;
}

nlohmann::json CodeActions(const StoryView& view, Position from, Position to, const Analysis& current,
                           const std::unordered_map<std::uint32_t, nlohmann::json>& published) {
  const MoveTable& table = view.story.table();
  const std::uint32_t first = LineAt(table, view.text.OffsetOf(from));
  // Keeps the last line from falling below the first, so the line the range starts on is still
  // covered when the end maps to a smaller number.
  const std::uint32_t last = std::max(first, LineAt(table, view.text.OffsetOf(to)));
  const Findings& found = current.findings();
  json actions = json::array();
  for (std::uint32_t i = 0; i < current.size(); ++i) {
    const std::uint32_t line = found.line(i);
    if (found.file(i) != kMoveTablePath || line < first || line > last || line == 0) continue;
    // The diagnostic the fix resolves: the cause it was published under.
    const std::uint32_t cause = current.follows(i) ? current.cause(i) : i;
    const auto shown = published.find(cause);
    // When the cause has no published diagnostic, the action still names one by the check of the
    // finding itself, with the code alone.
    const json diagnostic = shown != published.end() ? shown->second : json{{"code", NameOf(found.check(i))}};
    for (const Fix& fix : FixesOf(current, i)) actions.push_back(Action(view, fix, diagnostic));
  }
  return actions;
}

}  // namespace velmora::lsp
