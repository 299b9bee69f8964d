/*
 * Turns a story into tables in which a reader's state is one 64-bit word, so that taking a choice
 * needs a few bit operations instead of a run of the engine. Resolve plays start-up, then follows
 * named entries from record to record, asking the engine once per distinct target id and once per
 * distinct event code. The keys met on that walk decide how wide Layout makes each part of the
 * word, and a second pass over the same records then writes the entries and the links back. The
 * later queries only read these tables, and their words have meaning only when the layout fits.
 */
#include "tools/analysis/resolved_story.h"

#include "display/display_text.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/headless_window.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "tools/analysis/explored_story.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <optional>

namespace velmora {
namespace {

// What taking an entry with one event code does before its move, as the
// engine does it, and which key's end sends it to its alternate.
struct CodeAction {
  std::optional<std::string> error;  // the error box's text, for people
  bool full = false;
  int records = 0;  // the slot recorded, 1 to 10, or 0
  // A view, as are the keys_ filled from it, so the bytes it points to must outlive the resolved
  // story.
  std::string_view recorded_key;
  int tests = 0;  // the slot EventEnded finds its key in, or 0
  std::string_view tested_key;
};

// The text of the box a guarded step returned; what the machine raised is
// not the story's to answer for.
std::string BoxText(const ErrorBox& box) {
  // Nothing in Resolve catches this, so it leaves through the constructor.
  if (!box.from_story) std::rethrow_exception(box.raised);
  return DisplayText(box.text);
}

}  // namespace

// Number 0 is the empty string texts_ starts with, which is also kNoText, so any other text gets 1
// or more. Equal texts share a number.
std::uint32_t ResolvedStory::TextNumber(std::string text) {
  for (std::uint32_t n = 0; n < texts_.size(); ++n) {
    if (texts_[n] == text) return n;
  }
  texts_.push_back(std::move(text));
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

ResolvedStory::ResolvedStory(MemoryStory& story) { Resolve(story); }

void ResolvedStory::Resolve(MemoryStory& story) {
  const MoveTable& table = story.table();
  int messages = 0;
  HeadlessWindow window([&](std::string_view) { ++messages; });
  ExploredStory explored(story);
  MoveEngine engine(window, explored);

  // The engine's menu and events as a record shown, its entries' alternates
  // as the engine set them.
  const auto shown_alternates = [&] {
    std::uint16_t alternates = 0;
    for (int i = 0; i < engine.menu_count(); ++i) {
      if (engine.data_param().EventEnded(engine.data_menu()[static_cast<std::size_t>(i)].event)) alternates |= 1u << i;
    }
    return alternates;
  };

  const std::optional<ErrorBox> started = RunGuarded([&] { engine.Start(); });
  if (started) start_error_ = TextNumber(BoxText(*started));
  const std::uint32_t start_line = explored.applied > 0 ? explored.last_applied + 1 : 0;
  // Read before the first probe below, because each probe restores the engine to an empty menu.
  const std::uint16_t start_alternates = shown_alternates();

  TextSet target_ids;
  const auto target = [&](std::string_view id) {
    const auto [n, added] = target_ids.Add(id);
    if (!added) return n;
    // An empty menu and event table make the answer depend on the id alone, which is what lets one
    // answer serve every entry that names it.
    engine.Restore(MoveEngine::Menu{}, 0, EventTable());
    explored.applied = 0;
    const std::optional<ErrorBox> box = RunGuarded([&] { engine.GoToMove(id); });
    Target t;
    // The line and the error are kept apart because a move can apply a record and still raise a
    // box. last_applied counts from 0, so 1 is added and 0 is left to mean no record.
    if (explored.applied > 0) t.line = explored.last_applied + 1;
    if (box) t.error = TextNumber(BoxText(*box));
    // Exactly one target is added per new id, so the number from target_ids is also its index in
    // targets_.
    targets_.push_back(t);
    return n;
  };

  TextSet codes;
  std::deque<CodeAction> actions;  // a deque: each is referred to while later ones are added
  const auto action = [&](std::string_view code) -> const CodeAction& {
    const auto [n, added] = codes.Add(code);
    if (!added) return actions[n];
    CodeAction& a = actions.emplace_back();
    engine.Restore(MoveEngine::Menu{}, 0, EventTable());
    messages = 0;
    if (const std::optional<ErrorBox> box = RunGuarded([&] { engine.RecordEvent(code); })) {
      a.error = BoxText(*box);
      return a;
    }
    a.full = messages > 0;
    // The table was empty before the call, so a slot that holds a code now is the one this code
    // filled.
    for (int slot = 1; slot <= EventTable::kSlots; ++slot) {
      if (engine.data_param().slot(slot).code.empty()) continue;
      a.records = slot;
      a.recorded_key = EventKey(code);
    }
    const EventCode tested = ClassifyEventCode(code);
    a.tests = tested.slot();
    a.tested_key = tested.key;
    return a;
  };

  // Every record a reader can be shown, from start-up on, following each
  // entry a reader can take to where its move ends up.
  first_.assign(table.size() + 1, 0);
  counts_.assign(table.size() + 1, 0);
  std::vector<char> seen(table.size() + 1, 0);
  std::vector<std::uint32_t> shown;
  const auto show = [&](std::uint32_t line) {
    // Each line is queued at most once, so the walk ends even when the story loops.
    if (line != 0 && !seen[line]) {
      seen[line] = 1;
      shown.push_back(line);
    }
  };
  show(start_line);
  // The list grows as it is read.
  for (std::size_t next = 0; next < shown.size();) {
    const std::uint32_t line = shown[next++];
    ForEachEntry(MoveRecord(table.line(line - 1)), [&](const MenuEntry& e) {
      if (e.name.empty()) return;
      const CodeAction& a = action(e.event);
      // An entry that raises an error while recording never moves, so its targets are not
      // followed.
      if (a.error) return;
      if (a.records != 0) {
        std::vector<std::string_view>& keys = keys_[static_cast<std::size_t>(a.records - 1)];
        if (std::find(keys.begin(), keys.end(), a.recorded_key) == keys.end()) keys.push_back(a.recorded_key);
      }
      show(targets_[target(e.usual)].line);
      // Followed even if the tested key is never recorded, so the list can include records that no
      // state shows.
      if (a.tests != 0) show(targets_[target(e.alternate)].line);
    });
  }

  // Must come after the walk, which completes keys_, and before any Field is built, since fields
  // copy their shift and mask from slots_.
  Layout(table);
  ways_in_.resize(table.size() + 1);
  stays_.resize(table.size() + 1);
  errors_.resize(table.size() + 1);
  // Key numbers are positions in keys_ plus 1: with keys 003 and 007 in a slot, 007 is number 2. A
  // key that no entry records gets the default field, whose mask 0 and key 1 never match.
  const auto field = [&](int slot, std::string_view key) {
    Field f;
    if (slot == 0) return f;
    const std::vector<std::string_view>& keys = keys_[static_cast<std::size_t>(slot - 1)];
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) return f;
    f = slots_[static_cast<std::size_t>(slot - 1)];
    f.key = static_cast<std::uint16_t>(at - keys.begin() + 1);
    return f;
  };
  for (const std::uint32_t line : shown) {
    // Taken before the record's entries are appended, so they lie together from here and entry k
    // is at first_ + k.
    first_[line] = static_cast<std::uint32_t>(entries_.size());
    counts_[line] = static_cast<std::uint8_t>(ForEachEntry(MoveRecord(table.line(line - 1)), [&](const MenuEntry& m) {
      Entry& e = entries_.emplace_back();
      // Every entry's end counts, as the engine's menu has it, even one no reader can take.
      const CodeAction& a = action(m.event);
      if (!a.error) e.tests = field(a.tests, a.tested_key);
      if (m.name.empty()) return;
      const auto k = static_cast<std::uint8_t>(m.index());
      if (a.error) {
        e.action = Action::kError;
        e.error = TextNumber(*a.error);
        errors_[line].push_back(k);
        return;
      }
      e.action = a.full ? Action::kFull : a.records != 0 ? Action::kRecords : Action::kNothing;
      e.records = field(a.records, a.recorded_key);
      e.usual = target(m.usual);
      e.alternate = a.tests != 0 ? target(m.alternate) : e.usual;
      for (const bool alternate : {false, true}) {
        // No recorded key can send this entry to its alternate, so there is no second way to note.
        if (alternate && e.tests.mask == 0) break;
        const Target& t = targets_[alternate ? e.alternate : e.usual];
        if (t.line != 0) {
          ways_in_[t.line].push_back(Way{line, k, alternate});
        } else {
          stays_[line].push_back(Way{line, k, alternate});
        }
      }
    }));
  }
  // Every slot is left at 0, so the start holds no ended event.
  if (fits_) start_ = Word{start_line} << line_shift_ | start_alternates;
}

// Lays the word out from the low end: ten alternate bits, each slot's key number, then the line. A
// slot with 3 keys needs 2 bits, as 0 means free. With 3 keys in slot 1, one in slot 2 and none
// elsewhere, the slots start at bits 10 and 12, the line at 13, and events_mask_ is 0x1C00. A
// table of 500 lines adds 9 bits, making 22 in all, or 3 bytes. Returning early leaves fits_
// false.
void ResolvedStory::Layout(const MoveTable& table) {
  unsigned shift = 10;  // the alternates come first
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    const auto keys = static_cast<unsigned>(keys_[slot].size());
    const auto width = static_cast<unsigned>(std::bit_width(keys));
    if (keys > 0xFFFF || shift + width > 64) return;
    slots_[slot] = Field{static_cast<std::uint8_t>(shift), static_cast<std::uint16_t>((1u << width) - 1), 0,
                         static_cast<std::uint16_t>(keys)};
    shift += width;
  }
  // Shifting a 64-bit word by 64 is undefined, hence the separate case.
  events_mask_ = shift >= 64 ? ~Word{0} : ((Word{1} << shift) - 1);
  events_mask_ &= ~kAlternateMask;
  const auto line_width = static_cast<unsigned>(std::bit_width(table.size()));
  if (shift + line_width > 64) return;
  line_shift_ = shift;
  word_bytes_ = std::max(1u, (shift + line_width + 7) / 8);
  fits_ = true;
}

std::uint16_t ResolvedStory::Alternates(std::uint32_t line, Word events) const {
  std::uint16_t alternates = 0;
  const Entry* e = entries_.data() + first_[line];
  for (int k = 0; k < counts_[line]; ++k) alternates |= static_cast<std::uint16_t>(e[k].tests.Holds(events)) << k;
  return alternates;
}

// Entry k must be takeable, since an unnamed entry's target numbers are never set. An error while
// recording leaves the state exactly as it was.
ResolvedStory::Taken ResolvedStory::Take(Word s, int k) const {
  const std::uint32_t from = line(s);
  const Entry& e = entry(from, k);
  if (e.action == Action::kError) return Taken{s, e.error, false, false};
  const Word events = e.action == Action::kRecords ? e.records.Set(s) & events_mask_ : s & events_mask_;
  // The side comes from the bit already in the state, not from the new events, so an event
  // recorded by this very choice does not redirect it.
  const Target& t = targets_[(alternates(s) >> k & 1) != 0 ? e.alternate : e.usual];
  // With no record applied the menu is not shown afresh: the line and alternate bits stay while
  // the events change, so the bits may no longer match the events. This is why ForEachWayIn treats
  // stays_ as exact ways.
  if (t.line == 0) return Taken{(s & ~events_mask_) | events, t.error, false, e.action == Action::kFull};
  return Taken{Word{t.line} << line_shift_ | events | Alternates(t.line, events), t.error, true,
               e.action == Action::kFull};
}

bool ResolvedStory::Ended(Word s, std::string_view event_code) const {
  const EventCode code = ClassifyEventCode(event_code);
  if (code.slot() == 0) return false;
  const auto slot = static_cast<std::size_t>(code.slot() - 1);
  // 0 is a free slot; otherwise the number is one more than the key's index.
  const Word held = slots_[slot].Get(s);
  return held != 0 && keys_[slot][held - 1] == code.key;
}

std::vector<std::string> ResolvedStory::EndedKeys(Word s) const {
  std::vector<std::string> keys;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (const Word held = slots_[slot].Get(s); held != 0) keys.emplace_back(keys_[slot][held - 1]);
  }
  return keys;
}

EventTable ResolvedStory::EventsOf(Word s) const {
  EventTable events;
  // As the player starts in a state: each key recorded as an entry that ends it would.
  for (const std::string& key : EndedKeys(s)) events.RecordEvent(key + std::string(kEndingFlag));
  return events;
}

// Keeps the alternates as given instead of working them out from the events, since the two can
// differ after a choice that applied no record. On false, s is only partly built and must not be
// used.
bool ResolvedStory::Pack(std::uint32_t line, std::uint16_t alternates, const EventTable& events, Word& s) const {
  s = Word{line} << line_shift_ | alternates;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    const std::string& code = events.data_param()[slot].code;
    if (code.empty()) continue;
    const std::vector<std::string_view>& keys = keys_[slot];
    const auto at = std::find(keys.begin(), keys.end(), code);
    if (at == keys.end()) return false;
    Field f = slots_[slot];
    f.key = static_cast<std::uint16_t>(at - keys.begin() + 1);
    s = f.Set(s);
  }
  return true;
}

}  // namespace velmora
