#pragma once

#include "engine/text_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class EventTable;
class MemoryStory;
class MoveTable;

// The story as the explorer plays it. Each record a reader can be shown has
// its entries resolved once, by the engine itself, to what taking each does:
// the event it records, the message it shows or the error it raises, the
// event whose end sends it to its alternate, and what a move to each of its
// targets ends up showing (and the error it raises on the way). A state of
// the reader is then one word: the record shown, the key in each event slot,
// and which entries lead to their alternate.
class ResolvedStory {
 public:
  using Word = std::uint64_t;
  static constexpr std::uint32_t kNoText = 0;

  // Resolves what `story` shows from start-up on, playing it through the engine.
  explicit ResolvedStory(MemoryStory& story);

  // Whether every state fits one word: false for a table of more lines, or
  // of more event keys, than a word has room for.
  bool fits() const { return fits_; }
  // How many bytes of a word a state uses.
  unsigned word_bytes() const { return word_bytes_; }

  // The state start-up shows, and the error it raises (kNoText for none).
  Word start() const { return start_; }
  std::uint32_t start_error() const { return start_error_; }

  // The record state `s` shows, from 1; 0 before any.
  std::uint32_t line(Word s) const { return static_cast<std::uint32_t>(s >> line_shift_); }
  // Bit i: entry i + 1 of its menu leads to its alternate.
  std::uint16_t alternates(Word s) const { return static_cast<std::uint16_t>(s & kAlternateMask); }
  // The entries of the menu of the record at `line` (from 1): 0 for an ending.
  int entry_count(std::uint32_t line) const { return line == 0 ? 0 : counts_[line]; }
  // Whether entry k (from 0) of that menu has a name, so that a reader can take it.
  bool takeable(std::uint32_t line, int k) const { return entry(line, k).action != Action::kUntakeable; }

  // Every entry of the records a reader can be shown is numbered, from 0:
  // entry k (from 0) of the record at `line` is entry_number(line, k).
  std::uint32_t entry_number(std::uint32_t line, int k) const { return first_[line] + static_cast<std::uint32_t>(k); }
  std::size_t entries() const { return entries_.size(); }

  // What taking entry k (from 0) in state `s` does.
  struct Taken {
    Word to;
    std::uint32_t error = kNoText;  // the error box's text, by number
    bool found = false;             // a record of the target was applied in full
    bool full = false;              // "full event!!" was shown
  };
  Taken Take(Word s, int k) const;

  // A way into a state: taking entry k (from 0) in a state that shows `line`
  // with `events`, its alternate bit `alternate`. `exact` names the state
  // with `alternates` alone; otherwise every state showing that line with
  // those events whose bit k is `alternate` leads in.
  struct WayIn {
    std::uint32_t line;
    Word events;
    int k;
    bool alternate;
    bool exact;
    std::uint16_t alternates;
  };
  // Calls visit(way) for every way a choice can lead into state `s`.
  template <typename Visit>
  void ForEachWayIn(Word s, Visit&& visit) const;

  // The state showing `line` with the events of `s`, its entries leading as
  // those events send them, as a move there would leave it.
  Word Shown(std::uint32_t line, Word events_of) const {
    const Word events = events_of & events_mask_;
    return Word{line} << line_shift_ | events | Alternates(line, events);
  }
  // The state showing `line` with the events of `s` and `alternates` as they are.
  Word With(std::uint32_t line, Word events_of, std::uint16_t alternates) const {
    return Word{line} << line_shift_ | (events_of & events_mask_) | alternates;
  }
  // Whether an entry whose code is `event_code` counts as ended in state `s`.
  bool Ended(Word s, std::string_view event_code) const;
  // The keys of the events ended in state `s`, in slot order.
  std::vector<std::string> EndedKeys(Word s) const;
  // The event table of state `s`, as the engine holds it.
  EventTable EventsOf(Word s) const;
  // The state of a record, alternates and event table as the engine holds
  // them; false when the table holds a key no entry records.
  bool Pack(std::uint32_t line, std::uint16_t alternates, const EventTable& events, Word& s) const;
  // The error box's text `n` names, as the tools show it.
  const std::string& text(std::uint32_t n) const { return texts_[n]; }

 private:
  static constexpr Word kAlternateMask = 0x3FF;

  enum class Action : std::uint8_t { kUntakeable, kNothing, kRecords, kFull, kError };

  // A place in the word: a slot's key number.
  struct Field {
    std::uint8_t shift = 0;
    std::uint16_t mask = 0;
    std::uint16_t key = 1;   // with mask 0, never matched
    std::uint16_t keys = 0;  // how many keys its slot may hold
    Word Get(Word s) const { return s >> shift & mask; }
    bool Holds(Word s) const { return Get(s) == key; }
    Word Set(Word s) const { return (s & ~(Word{mask} << shift)) | Word{key} << shift; }
  };
  struct Entry {
    Action action = Action::kUntakeable;
    Field records;  // the key it records
    Field tests;    // the key whose end sends it to its alternate
    std::uint32_t usual = 0, alternate = 0;  // in targets_
    std::uint32_t error = kNoText;
  };
  // Where a move to one id ends up: the last record applied in full (0 for
  // none), and the error it raises on the way.
  struct Target {
    std::uint32_t line = 0;
    std::uint32_t error = kNoText;
  };
  // An entry that leads to a record: (the line it is on, k, alternate).
  struct Way {
    std::uint32_t line;
    std::uint8_t k;
    bool alternate;
  };

  const Entry& entry(std::uint32_t line, int k) const { return entries_[first_[line] + static_cast<std::uint32_t>(k)]; }
  std::uint16_t Alternates(std::uint32_t line, Word events) const;
  // Calls visit(events) for each event slots' part from which recording as
  // `entry` does gives `events`.
  template <typename Visit>
  void ForEachBefore(const Entry& e, Word events, Visit&& visit) const;
  std::uint32_t TextNumber(std::string text);

  void Resolve(MemoryStory& story);
  void Layout(const MoveTable& table);

  bool fits_ = false;
  unsigned word_bytes_ = 8;
  unsigned line_shift_ = 64;
  Word events_mask_ = 0;
  Word start_ = 0;
  std::uint32_t start_error_ = kNoText;
  std::array<Field, 10> slots_{};                      // each slot's place, with key 0 (free)
  std::array<std::vector<std::string_view>, 10> keys_;  // each slot's keys, from 1, in the order found
  std::vector<std::uint32_t> first_;                   // per line from 1: its first entry in entries_
  std::vector<std::uint8_t> counts_;                   // per line from 1: its menu's entries
  std::vector<Entry> entries_;
  std::vector<Target> targets_;
  std::vector<std::vector<Way>> ways_in_;  // per line from 1: entries that lead to it
  std::vector<std::vector<Way>> stays_;    // per line from 1: its entries whose target applies no record
  std::vector<std::vector<std::uint8_t>> errors_;  // per line from 1: its entries that raise before moving
  std::vector<std::string> texts_{std::string()};
  TextSet text_numbers_;
};

template <typename Visit>
void ResolvedStory::ForEachBefore(const Entry& e, Word events, Visit&& visit) const {
  if (e.action != Action::kRecords) {
    visit(events);
    return;
  }
  if (!e.records.Holds(events)) return;
  // The slot held any of its keys, or none, before.
  Field before = e.records;
  for (std::uint16_t key = 0; key <= e.records.keys; ++key) {
    before.key = key;
    visit(before.Set(events));
  }
}

template <typename Visit>
void ResolvedStory::ForEachWayIn(Word s, Visit&& visit) const {
  const std::uint32_t to = line(s);
  const std::uint16_t alternates_in = alternates(s);
  const Word events = s & events_mask_;
  if (to == 0) return;
  if (alternates_in == Alternates(to, events)) {
    for (const Way& way : ways_in_[to]) {
      ForEachBefore(entry(way.line, way.k), events, [&](Word before) {
        visit(WayIn{way.line, before, way.k, way.alternate, false, 0});
      });
    }
  }
  for (const Way& way : stays_[to]) {
    if (((alternates_in >> way.k & 1) != 0) != way.alternate) continue;
    ForEachBefore(entry(to, way.k), events, [&](Word before) {
      visit(WayIn{to, before, way.k, way.alternate, true, alternates_in});
    });
  }
  for (const std::uint8_t k : errors_[to]) visit(WayIn{to, events, k, false, true, alternates_in});
}

}  // namespace velmora
