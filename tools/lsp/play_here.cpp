/*
 * Lets an author play a story from a record of the move table: it makes the lenses shown above
 * records and the screen that playing from one leads to. A lens carries the editor's line and,
 * where they are known, the ended events. PlayFromHere turns such a line back into a table line,
 * builds the start state, runs a Player on it and describes the result as JSON, with the same
 * screen written out as readable text. Editor lines count from 0 and table lines from 1, and
 * EditorLine and RecordLineAt convert between them.
 */
#include "tools/lsp/play_here.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "tools/analysis/explorer.h"
#include "tools/analysis/listing.h"
#include "tools/player/player.h"
#include "tools/player/start_state.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::lsp {
namespace {

using nlohmann::json;

// A table of more records than this gets lenses on its first ones only.
constexpr std::size_t kMaxLenses = 10'000;
// Event states shown as lenses of their own on one record.
constexpr std::size_t kLensStates = 3;

// Joins with commas and a last "and": three keys read "a, b and c", two read "a and b". No keys
// give an empty string, so PlayLenses tests for that before adding " ended".
std::string EndedText(const std::vector<std::string>& keys) {
  std::string text;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) text += k + 1 == keys.size() ? " and " : ", ";
    text += VisibleText(keys[k]);
  }
  return text;
}

// The editor's line of table line `line` (from 1).
std::uint32_t EditorLine(const StoryView& view, std::uint32_t line) {
  // Goes through the byte offset instead of taking line - 1, so the result holds even where the
  // editor splits the text into lines differently from the table.
  return view.text.PositionOf(FieldSpan(view.story.table(), line, 0).begin).line;
}

// A null `events` and an empty list differ. Null leaves "events" out of the argument, so the start
// is not tied to any event state; an empty list is sent as [] and asks for a start with no event
// ended. The keys are copied into the JSON, so the pointer need only last for the call.
json Lens(const StoryView& view, std::uint32_t line, std::string title, const std::vector<std::string>* events) {
  json argument = {{"uri", view.uri}, {"line", EditorLine(view, line)}};
  if (events != nullptr) {
    json keys = json::array();
    for (const std::string& key : *events) keys.push_back(DisplayText(key));
    argument["events"] = std::move(keys);
  }
  return {
      {"range", RangeOf(view.text, FieldSpan(view.story.table(), line, kIdField))},
      {"command", {{"title", std::move(title)}, {"command", kPlayCommand}, {"arguments", json::array({argument})}}}};
}

// The start state for the record at table line `line`: its move, and the events given or found.
StartState StartOf(const StoryView& view, std::uint32_t line, const std::optional<std::vector<std::string>>& events,
                   const ExploreResult* explored) {
  StartState start;
  start.move.assign(FirstField(view.story.table().line(line - 1)));
  if (events) {
    // Events that were given win over explored ones, even an empty list. A key that cannot be read
    // is reported by exception, so play does not start from a partly read state.
    const std::string error = ReadEventKeys(*events, start.ended, "events");
    if (!error.empty()) throw std::invalid_argument(error);
  } else if (explored != nullptr) {
    // With no events given, the first event state the exploration found for this move is used. A
    // move it never reached starts with the default state.
    const auto it = explored->shown_with.find(start.move);
    if (it != explored->shown_with.end() && !it->second.ended.empty()) start.ended = it->second.ended.front();
  }
  return start;
}

// The screen as lines to read: where it is, its text, and each entry with where it leads.
std::string ShownText(const json& screen) {
  // Reads the finished screen object, so ScreenOf must have set every other key before calling
  // this.
  std::string text = "move " + screen["move"].get<std::string>();
  const json& events = screen["events"];
  if (events.empty()) {
    text += ", no event ended";
  } else {
    text += events.size() == 1 ? ", event " : ", events ";
    for (std::size_t k = 0; k < events.size(); ++k) {
      if (k > 0) text += k + 1 == events.size() ? " and " : ", ";
      text += events[k].get<std::string>();
    }
    text += " ended";
  }
  // The screen holds the editor's line from 0, or null when no record has the move; 1 is added for
  // people to read.
  if (screen["line"].is_number()) text += " (mo_000.txt:" + std::to_string(screen["line"].get<int>() + 1) + ")";
  text += "\n";
  for (const json& box : screen["boxes"]) {
    text += "[" + box["type"].get<std::string>() + "] " + box["text"].get<std::string>() + "\n";
  }
  const std::string rule = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\n";  // ──────
  text += rule + screen["text"].get<std::string>();
  if (!text.ends_with('\n')) text += '\n';
  text += rule;
  // Entries are numbered from 1 in menu order, including those without a name, so the numbers
  // match their positions in the menu.
  int number = 0;
  for (const json& entry : screen["entries"]) {
    const std::string name = entry["name"];
    // One line each, whatever the story's bytes: a pane finds an entry by its line.
    text += std::to_string(++number) + ". " +
            (name.empty() ? std::string("(no name: it cannot be taken)") : PictureControls(name));
    text += " \xE2\x86\x92 " + PictureControls(entry["move"].get<std::string>());  // →
    if (entry["alternate"] == true) text += ", its alternate: event " + entry["key"].get<std::string>() + " has ended";
    if (entry["line"].is_number()) {
      // As above, null stands for a target that no record has, and the other branch says so in
      // words.
      text += " (line " + std::to_string(entry["line"].get<int>() + 1) + ")";
    } else {
      text += ": no record has it, so taking it changes nothing";
    }
    text += "\n";
  }
  if (number == 0) text += "(no entries: the story ends here)\n";
  return text;
}

}  // namespace

// Without an exploration each shown record gets one plain lens. With one, a record gets a lens for
// each of its first event states, or a single lens that says it is never shown.
nlohmann::json PlayLenses(const StoryView& view, const ExploreResult* explored) {
  const MoveTable& table = view.story.table();
  json lenses = json::array();
  // The records a lens plays from: the last of each move id, which is what the reader shows.
  const auto shown = [&](std::uint32_t n) { return !table.line(n).empty() && table.NextRecord(n) == MoveTable::kNone; };
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    if (!shown(n)) continue;
    // The bound counts lenses, not records, and is tested only between records. At 9,999 lenses a
    // record may still add 3, and the closing lens then makes 10,003 in all.
    if (lenses.size() >= kMaxLenses) {
      // Past the bound, one lens says how many records below have none.
      std::size_t more = 0;
      // The count starts at this record, which has the closing lens, so one is taken off in the
      // title to give the number of records below it.
      for (std::uint32_t m = n; m < table.size(); ++m) more += shown(m) ? 1 : 0;
      lenses.push_back(Lens(view, n + 1,
                            "\xE2\x96\xB6 Play from here (lenses stop here: this and " + Grouped(more - 1) +
                                " more records below have none of their own)",
                            nullptr));
      break;
    }
    // No events are passed because none are known yet; a start from this lens can still take them
    // from an exploration made by then.
    if (explored == nullptr) {
      lenses.push_back(Lens(view, n + 1, "\xE2\x96\xB6 Play from here", nullptr));  // ▶
      continue;
    }
    const auto it = explored->shown_with.find(std::string(table.id(n)));
    if (it == explored->shown_with.end()) {
      static const std::vector<std::string> kNone;
      // The address of an empty list, not null, so that the lens asks for a start with no event
      // ended.
      lenses.push_back(Lens(view, n + 1, "\xE2\x96\xB6 Play from here (never shown from start-up)", &kNone));
      continue;
    }
    const ExploreResult::EventStates& states = it->second;
    const std::size_t shown = std::min(states.ended.size(), kLensStates);
    for (std::size_t k = 0; k < shown; ++k) {
      const std::vector<std::string>& ended = states.ended[k];
      std::string title = "\xE2\x96\xB6 Play from here";
      if (!ended.empty()) title += ", " + EndedText(ended) + " ended";
      // Only the last lens of a record mentions the states left out: with 5 states and 3 shown,
      // the third adds "(and 2 other event states)". `count` is used for this because it can be
      // larger than the number of states kept in `ended`.
      if (k + 1 == shown && states.count > shown) {
        title += " (and " + std::to_string(states.count - shown) + " other event states)";
      }
      lenses.push_back(Lens(view, n + 1, std::move(title), &ended));
    }
  }
  return lenses;
}

// Maps an editor line to the table line, from 1, of the record that covers it, or to 0 when there
// is none. The position's offset alone is not enough: the record must be non-empty and must begin
// on or before the line and end on or after it.
std::uint32_t RecordLineAt(const StoryView& view, std::uint32_t line) {
  const MoveTable& table = view.story.table();
  const std::uint32_t at = LineAt(table, view.text.OffsetOf({line, 0}));
  // A line past the last record's is none, though its offset is the table's end.
  const bool holds = at != 0 && !table.line(at - 1).empty() && EditorLine(view, at) <= line &&
                     view.text.PositionOf(FieldSpan(table, at, 0).end).line >= line;
  return holds ? at : 0;
}

StartState RecordStart(const StoryView& view, std::uint32_t line, const std::optional<std::vector<std::string>>& events,
                       const ExploreResult* explored) {
  const std::uint32_t at = RecordLineAt(view, line);
  // The line is widened to 64 bits before 1 is added, so the largest 32-bit line is named as
  // 4294967296 and does not wrap to 0.
  if (at == 0) throw std::invalid_argument("line " + std::to_string(std::uint64_t{line} + 1) + " holds no record to play from");
  return StartOf(view, at, events, explored);
}

// Describes the state the player has reached, so it is to be called after Start. `boxes` are the
// messages gathered on the way, as the player's final state is not asked for them.
nlohmann::json ScreenOf(const StoryView& view, const Player& player, std::string_view move, nlohmann::json boxes) {
  const MoveTable& table = view.story.table();
  const MoveEngine& engine = player.engine();
  json entries = json::array();
  for (int i = 0; i < engine.menu_count(); ++i) {
    const TDataMenu& entry = engine.data_menu()[static_cast<std::size_t>(i)];
    // The target's line is looked up in the table by id, and the last record is taken, as that is
    // what the reader would show. The line is null when there is none.
    const MoveTable::Move target = table.FindMove(entry.move);
    // Tells whether the entry's event has already ended, which ShownText words as the entry
    // leading to its alternate.
    const bool alternate = engine.data_param().EventEnded(entry.event);
    entries.push_back({{"name", DisplayText(entry.name)},
                       {"move", DisplayText(entry.move)},
                       {"line", target.last == MoveTable::kNone ? json(nullptr) : json(EditorLine(view, target.last + 1))},
                       {"alternate", alternate},
                       {"event", DisplayText(entry.event)},
                       {"key", DisplayText(EventKey(entry.event))}});
  }
  json keys = json::array();
  for (const TDataParam& slot : engine.data_param().data_param()) {
    // Event slots with no code are unused and would otherwise be listed as events without a name.
    if (!slot.code.empty()) keys.push_back(DisplayText(slot.code));
  }
  const MoveTable::Move shown = table.FindMove(move);
  json screen;
  screen["text"] = DisplayText(player.window().memo());
  screen["move"] = DisplayText(move);
  screen["events"] = std::move(keys);
  screen["line"] = shown.last == MoveTable::kNone ? json(nullptr) : json(EditorLine(view, shown.last + 1));
  screen["entries"] = std::move(entries);
  screen["boxes"] = std::move(boxes);
  // Comes last because the text is written from the other keys of the same object.
  screen["shown"] = ShownText(screen);
  return screen;
}

// A line without a record, or an event key that cannot be read, throws from RecordStart before any
// player is made.
nlohmann::json PlayFromHere(const StoryView& view, std::uint32_t line,
                            const std::optional<std::vector<std::string>>& events, const ExploreResult* explored) {
  const StartState start = RecordStart(view, line, events, explored);
  json boxes = json::array();
  // The callback fills `boxes` by reference while the player runs, so `boxes` is declared first
  // and outlives the player. Screen records are passed over, since ScreenOf reads the final screen
  // from the player itself.
  Player player(view.story, [&](const PlayRecord& r) {
    if (r.type != PlayRecord::Type::kScreen) {
      boxes.push_back({{"type", r.type == PlayRecord::Type::kError ? "error" : "message"}, {"text", DisplayText(r.text)}});
    }
  });
  player.Start(start);
  // `boxes` is moved out only now that Start has returned and its messages have been gathered.
  return ScreenOf(view, player, start.move, std::move(boxes));
}

}  // namespace velmora::lsp
