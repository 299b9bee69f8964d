/*
 * Explores a story by playing it through the real engine, breadth first, and reports what a reader
 * can run into. Run captures the start as state 0; Expand then puts each state back into the
 * engine, takes each named entry and captures the result, which Add keeps only if it is new. Memo
 * texts, menus and event tables are numbered once each, so states stay small and compare quickly.
 * When no state is left or the limit is met, Conclude works from the recorded states and
 * transitions: which lines can still reach an ending, which moves were shown and which targets
 * were taken.
 */
#include "tools/authoring/explorer.h"

#include "display/display_text.h"
#include "engine/error.h"
#include "display/error_text.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story.h"
#include "engine/story_paths.h"
#include "engine/window_ops.h"
#include "tools/authoring/diagnostics.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

// Marks the start state, which has no parent; Shown uses it too for a state that was not found.
constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();

// Counts the records that a move applied in full, so a state knows which move it shows.
class CountingStory : public Story {
 public:
  explicit CountingStory(MemoryStory& inner) : inner_(inner) {}

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override {
    inner_.ForEachRecord(id, [&](std::string_view record) {
      visit(record);
      // Counted after the visit returns, so a record whose visit throws is not included.
      ++applied;
    });
  }
  std::string DetailText(std::string_view detail_id) override { return inner_.DetailText(detail_id); }

  int applied = 0;

 private:
  MemoryStory& inner_;
};

// The list always holds the live entries' names, so only the picked one is kept.
class ExploreWindow : public WindowOps {
 public:
  void SetMemoText(std::string_view text) override {
    memo.assign(text);
    // Tells Capture whether the move wrote the memo at all; if not, the state keeps the memo
    // number it came with.
    memo_set = true;
  }
  void ClearNames() override { picked = -1; }
  void AppendName(std::string_view) override {}
  std::string NamesText() const override { return picked >= 0 ? picked_name : std::string(); }
  int NamesIndex() const override { return picked; }
  void ShowMessage(std::string_view) override { ++messages; }

  std::string memo;
  bool memo_set = false;
  std::string picked_name;
  int picked = -1;
  int messages = 0;
};

// Open addressing over entries kept elsewhere: a slot holds 32 bits of an
// entry's hash and its index, so growing moves no entry and an entry is
// compared only when those bits agree.
class FlatIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Sizes are powers of two, as the masks need, and leave at least half the slots free: 100
  // entries get 256 slots.
  void Reserve(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  // The index of the entry `same` accepts among those with `hash`; when there
  // is none, `add` makes one and its index is kept.
  template <class Same, class Add>
  std::pair<std::uint32_t, bool> FindOrAdd(std::uint64_t hash, Same same, Add add) {
    // Keeps the table at most half full, so that a probe always meets an empty slot and ends. With
    // 16 slots, the call that finds 8 in use doubles the table first.
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    // The first slot comes from the low bits of the tag itself, so Rehash can place a slot again
    // without knowing the full hash.
    const auto tag = static_cast<std::uint32_t>(Spread(hash) >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.index == kNone) {
        // `add` must not use this same index: `slot` refers into slots_, which a nested growth
        // would replace.
        slot = {tag, add()};
        ++used_;
        return {slot.index, true};
      }
      if (slot.tag == tag && same(slot.index)) return {slot.index, false};
    }
  }

  template <class Same>
  std::uint32_t Find(std::uint64_t hash, Same same) const {
    if (slots_.empty()) return kNone;
    const auto tag = static_cast<std::uint32_t>(Spread(hash) >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.index == kNone) return kNone;
      if (slot.tag == tag && same(slot.index)) return slot.index;
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t index = kNone;
  };

  // Hashes of small numbers differ only in their low bits.
  static std::uint64_t Spread(std::uint64_t h) {
    // Each step can be reversed, so different hashes stay different until the tag cuts them to 32
    // bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

  // `size` must be a power of two above the number of entries. Nothing is compared here, since the
  // entries are already known to differ.
  void Rehash(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (slot.index == kNone) continue;
      std::size_t i = slot.tag & mask;
      while (slots_[i].index != kNone) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// Event codes and their states are a few bytes: those are hashed as one number.
std::uint64_t HashOf(std::string_view s) {
  if (s.size() > 8) return std::hash<std::string_view>{}(s);
  // Starts at zero so that the bytes after a short string are the same each time; the size is
  // mixed in to tell a string from the same one with zero bytes at its end.
  std::uint64_t v = 0;
  std::memcpy(&v, s.data(), s.size());
  return Mix(v, s.size());
}

std::uint64_t HashOf(const EventTable& events) {
  std::uint64_t h = 0;
  for (const TDataParam& p : events.data_param()) h = Mix(Mix(h, HashOf(p.code)), HashOf(p.state));
  return h;
}

// A menu as one run of bytes (each field's length, then its bytes), so that
// hashing and comparing menus is one pass and keeping one is one append.
void AppendField(std::string& out, std::string_view field) {
  const auto size = static_cast<std::uint32_t>(field.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size).append(field);
}

// Cuts the field off the front of `bytes`, so calls must follow the order the fields were appended
// in. The result views the same storage as `bytes`.
std::string_view NextField(std::string_view& bytes) {
  std::uint32_t size = 0;
  // Copied out because a length can start at any offset, not only at one aligned for an integer.
  std::memcpy(&size, bytes.data(), sizeof size);
  const std::string_view field = bytes.substr(sizeof size, size);
  bytes.remove_prefix(sizeof size + size);
  return field;
}

// A state names its menu, memo text and event table by number; equal parts are
// kept once, so comparing states compares four numbers.
struct State {
  // The state that first led here. States are expanded in the order found, so following parents
  // gives a path with the fewest choices.
  std::uint32_t parent = kNoParent;
  std::uint8_t choice = 0;  // the position taken in the parent, from 0
  std::uint32_t line = 0;   // the last record of the move shown, from 1; 0 before any
  std::uint32_t move = 0;   // the move shown, as an index of the explorer's ids, when line is not 0
  std::uint32_t memo = 0;
  std::uint32_t menu = 0;  // the live entries
  std::uint32_t events = 0;

  // The line stands for the move too: a move is shown at its last record.
  bool SameAs(const State& o) const { return line == o.line && memo == o.memo && menu == o.menu && events == o.events; }
  // Must use no more than SameAs compares, or equal states could get different hashes and be kept
  // twice.
  std::uint64_t Hash() const { return Mix(Mix(Mix(line, memo), menu), events); }
};

// Leaves plain paths as they are and puts anything else in single quotes, so a folder named my
// story becomes 'my story'. The cast keeps bytes above 127 from reaching isalnum as negative
// numbers, which is undefined.
std::string ShellQuoted(std::string_view s) {
  bool plain = !s.empty();
  for (const char c : s)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("/._-+").find(c) != std::string_view::npos);
  if (plain) return std::string(s);
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs one exploration. Numbers for states, memos, menus and event tables are given in order of
// first sight and nothing is removed, so a number stays good for the whole run.
class Explorer {
 public:
  Explorer(MemoryStory& story, const ExploreOptions& options, Diagnostics* out)
      : story_(story), counting_(story), engine_(window_, counting_), options_(options), out_(out) {
    // Two bits per entry of each move: 1 when its usual target was taken, 2 its alternate.
    taken_.assign(story_.table().size(), 0);
  }

  ExploreResult Run() {
    // Only a first reservation, capped at 65536 states; the containers grow past it when needed.
    const std::size_t expected = std::min<std::size_t>(options_.max_states, std::size_t{1} << 16);
    states_.reserve(expected);
    state_index_.Reserve(expected);
    menu_index_.Reserve(expected);
    edges_.reserve(2 * expected);
    Start();
    std::size_t next = 0;
    auto last_progress = std::chrono::steady_clock::now();
    // states_ is also the queue: Expand appends new states behind `next`, and the loop ends when
    // it has caught up.
    for (; next < states_.size(); ++next) {
      // Checked before an expansion and not within it, so the final count can pass the limit by
      // what one menu adds.
      if (states_.size() >= options_.max_states) {
        result_.stopped = true;
        break;
      }
      Expand(static_cast<std::uint32_t>(next));
      // The clock is read only once in 1024 states, and a line is printed only when half a second
      // has passed since the last.
      if (options_.progress && (next & 1023) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_progress > std::chrono::milliseconds(500)) {
          std::fprintf(stderr, "\rexploring: %zu states, %zu transitions", states_.size(), result_.transitions);
          last_progress = now;
        }
      }
    }
    if (options_.progress) std::fprintf(stderr, "\r\033[K");
    // Must be set before Conclude: CanEnd treats states from this index on as open.
    expanded_ = next;
    result_.states = states_.size();
    Conclude();
    // Moves the result out, so an Explorer is good for one Run.
    return std::move(result_);
  }

 private:
  struct Menu {
    // An offset and not a view, because menu_bytes_ may move when it grows.
    std::uint32_t offset;  // in menu_bytes_
    std::uint32_t size;
    std::uint32_t count;
  };

  // The move of `id`, whose lines are MoveTable::kNone when no record has it.
  MoveTable::Move MoveOf(std::string_view id) const { return story_.table().FindMove(id); }

  std::uint32_t InternMemo(const std::string& memo) {
    return memo_index_
        .FindOrAdd(
            std::hash<std::string_view>{}(memo), [&](std::uint32_t i) { return memos_[i] == memo; },
            [&] {
              memos_.push_back(memo);
              return static_cast<std::uint32_t>(memos_.size() - 1);
            })
        .first;
  }

  // The view holds until InternMenu next adds a menu.
  std::string_view MenuBytes(std::uint32_t menu) const {
    return std::string_view(menu_bytes_).substr(menus_[menu].offset, menus_[menu].size);
  }

  // Only the first `count` entries are live; whatever the engine's array holds after them must not
  // make two menus differ.
  std::uint32_t InternMenu(const MoveEngine::Menu& menu, int count) {
    scratch_.clear();
    for (int i = 0; i < count; ++i) {
      const TDataMenu& entry = menu[static_cast<std::size_t>(i)];
      AppendField(scratch_, entry.name);
      AppendField(scratch_, entry.move);
      AppendField(scratch_, entry.event);
    }
    return menu_index_
        .FindOrAdd(
            std::hash<std::string_view>{}(scratch_), [&](std::uint32_t i) { return MenuBytes(i) == scratch_; },
            [&] {
              // The offset is the size before the append below: after a first menu of 40 bytes,
              // the second starts at 40.
              menus_.push_back({static_cast<std::uint32_t>(menu_bytes_.size()),
                                static_cast<std::uint32_t>(scratch_.size()), static_cast<std::uint32_t>(count)});
              menu_bytes_ += scratch_;
              return static_cast<std::uint32_t>(menus_.size() - 1);
            })
        .first;
  }

  // Entry k of `menu`, k counting the live entries from 0: (name, move, event).
  template <class Visit>
  void ForEachKept(std::uint32_t menu, Visit visit) const {
    // `visit` gets views into menu_bytes_, so it must not add a menu, and must copy what it needs
    // for longer.
    std::string_view bytes = MenuBytes(menu);
    for (std::uint32_t k = 0; k < menus_[menu].count; ++k) {
      const std::string_view name = NextField(bytes);
      const std::string_view move = NextField(bytes);
      const std::string_view event = NextField(bytes);
      visit(static_cast<int>(k), name, move, event);
    }
  }

  std::uint32_t InternEvents(const EventTable& events) {
    return events_index_
        .FindOrAdd(
            HashOf(events), [&](std::uint32_t i) { return event_tables_[i] == events; },
            [&] {
              event_tables_.push_back(events);
              return static_cast<std::uint32_t>(event_tables_.size() - 1);
            })
        .first;
  }

  // Adds `s` unless an equal state is known; returns the index of the state.
  std::uint32_t Add(const State& s) {
    return state_index_
        .FindOrAdd(
            s.Hash(), [&](std::uint32_t i) { return states_[i].SameAs(s); },
            [&] {
              states_.push_back(s);
              return static_cast<std::uint32_t>(states_.size() - 1);
            })
        .first;
  }

  // The engine's state after a move from `before` that showed `move` if it
  // applied a record. Most moves keep the text or the events they came with,
  // which a comparison finds sooner than a lookup.
  State Capture(MoveTable::Move move, const State& before) {
    State s;
    // Parent and choice are left for the caller to set. For a move with records 4 to 6, counted
    // from 0, `move` is 4 and `line` is 7.
    if (counting_.applied > 0 && move.first != MoveTable::kNone) {
      s.move = move.first;
      s.line = move.last + 1;
    }
    s.memo = !window_.memo_set || memos_[before.memo] == window_.memo ? before.memo : InternMemo(window_.memo);
    s.menu = InternMenu(engine_.data_menu(), engine_.menu_count());
    // Start passes kNone for the events, as there is no earlier table to compare with.
    s.events = before.events != FlatIndex::kNone && event_tables_[before.events] == engine_.data_param()
                   ? before.events
                   : InternEvents(engine_.data_param());
    return s;
  }

  void Start() {
    window_.memo = "Memo_desktop";
    // Gives the memo its number before the engine runs, so that Capture has one to fall back on if
    // start-up writes no text.
    const std::uint32_t initial = InternMemo(window_.memo);
    std::optional<std::string> error;
    try {
      engine_.Start();
    } catch (const Error& e) {
      // The error does not stop the exploration: whatever the engine holds at that point is still
      // captured as state 0.
      error = ErrorBoxText(e.message());
    }
    State before;
    before.memo = initial;
    before.events = FlatIndex::kNone;
    Add(Capture(MoveOf(kFirstMove), before));
    if (error && out_) {
      out_->Add(kMoveTablePath, states_[0].line, 0, Severity::kError, "start-error",
                "start-up raises the error '" + DisplayText(*error) + "'", ReproLine(options_.folder, {}));
    }
    if (!error && states_[0].line == 0 && out_) {
      out_->Add(kMoveTablePath, 0, 0, Severity::kError, "no-start",
                "no record has move id '000', so start-up shows nothing", ReproLine(options_.folder, {}));
    }
  }

  std::vector<int> PathTo(std::uint32_t index) const {
    // Collected from the end to the start, then reversed. The climb ends because a parent is
    // always added before its children.
    std::vector<int> path;
    for (std::uint32_t i = index; states_[i].parent != kNoParent; i = states_[i].parent)
      path.push_back(states_[i].choice);
    return {path.rbegin(), path.rend()};
  }

  // With `extra`, the line also takes that position in the state, to show what a transition does
  // and not just the state before it.
  std::string Repro(std::uint32_t index, int extra = -1) const {
    std::vector<int> path = PathTo(index);
    if (extra >= 0) path.push_back(extra);
    return ReproLine(options_.folder, path);
  }

  void Report(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string text,
              std::string repro) {
    if (out_) out_->Add(kMoveTablePath, line, field, severity, check, std::move(text), std::move(repro));
  }

  void Expand(std::uint32_t index) {
    // A copy: states_ may grow while this state is expanded; event_tables_ keeps its elements in place.
    const State from = states_[index];
    const EventTable& events = event_tables_[from.events];
    // Own copies of the strings, since capturing a result below may add a menu and move the bytes
    // that the views point into.
    MoveEngine::Menu full{};
    ForEachKept(from.menu, [&](int k, std::string_view name, std::string_view move, std::string_view event) {
      TDataMenu& entry = full[static_cast<std::size_t>(k)];
      entry.name.assign(name);
      entry.move.assign(move);
      entry.event.assign(event);
    });
    const auto count = static_cast<int>(menus_[from.menu].count);
    for (int k = 0; k < count; ++k) {
      const TDataMenu& entry = full[static_cast<std::size_t>(k)];
      // An entry without a name cannot be taken here, but it keeps its position, so later entries
      // are not renumbered.
      if (entry.name.empty()) continue;
      ++result_.transitions;
      const bool alternate = events.EventEnded(entry.event);
      // For the second entry (k = 1) the usual target sets 4 and the alternate 8. The bit records
      // the attempt, even if the target has no record or raises an error.
      if (from.line != 0) taken_[from.move] |= (alternate ? 2u : 1u) << (2 * k);

      // Needed before every entry, because taking the one before has changed the engine.
      engine_.Restore(full, count, events);
      window_.picked = k;
      window_.picked_name = entry.name;
      // These resets make Capture and Findings see only what this one entry causes.
      window_.memo_set = false;
      window_.messages = 0;
      counting_.applied = 0;
      std::optional<std::string> error;
      try {
        engine_.TakeEntry();
      } catch (const Error& e) {
        error = ErrorBoxText(e.message());
      }
      const bool found = counting_.applied > 0;
      State next = Capture(found ? MoveOf(entry.move) : MoveTable::Move{MoveTable::kNone, MoveTable::kNone}, from);
      // No record was applied, so the reader still sees the old move, and the line Capture left at
      // 0 is put back.
      if (!found) {
        next.line = from.line;
        next.move = from.move;
      }
      next.parent = index;
      next.choice = static_cast<std::uint8_t>(k);
      const std::uint32_t to = Add(next);
      // Kept also when the target state is already known: CanEnd needs every way into a state, not
      // just the first.
      edges_.emplace_back(index, to);
      Findings(index, from.line, k, entry, error, found, to == index);
    }
  }

  void Findings(std::uint32_t index, std::uint32_t line, int k, const TDataMenu& entry,
                const std::optional<std::string>& error, bool found, bool unchanged) {
    // An entry spans four fields: name, usual target, event and alternate target. The first has
    // its name in field 5, the second in field 9 with its targets in 10 and 12.
    const auto name_field = static_cast<std::uint32_t>(5 + 4 * k);
    // Made only for a finding: most transitions have none.
    const auto what = [&] { return "entry " + std::to_string(k + 1) + " ('" + DisplayText(entry.name) + "')"; };
    const std::uint64_t key = std::uint64_t{line} << 8 | static_cast<std::uint64_t>(k);
    if (window_.messages > 0 && full_seen_.insert(key).second) {
      Report(line, name_field + 2, Severity::kWarning, "full-event-reached",
             "taking " + what() + " shows \"full event!!\"", Repro(index, k));
    }
    if (error) {
      // The message is part of the key, so an entry that fails in two different ways is reported
      // for both.
      if (errors_seen_.insert({line, k, *error}).second) {
        Report(line, name_field, Severity::kError, "choice-error",
               "taking " + what() + " raises the error '" + DisplayText(*error) + "'", Repro(index, k));
      }
    } else if (!found) {
      if (stuck_seen_.insert(key).second) {
        Report(line, name_field + 1, Severity::kWarning, "stuck-choice",
               "taking " + what() + " changes nothing: no record has move id '" + DisplayText(entry.move) + "'",
               Repro(index, k));
      }
    } else if (unchanged && same_seen_.insert(key).second) {
      Report(line, name_field + 1, Severity::kNote, "no-change", "taking " + what() + " shows the same screen again",
             Repro(index, k));
    }
  }

  // Which states can still reach an ending; states left unexpanded might.
  std::vector<char> CanEnd() const {
    const std::size_t n = states_.size();
    // The sources of all edges into state b lie in `from` between start[b] and start[b + 1]. Edges
    // 0-2, 1-2 and 2-0 among three states give start {0, 1, 1, 3} and from {2, 0, 1}.
    std::vector<std::uint32_t> start(n + 1, 0), from(edges_.size());
    for (const auto& [a, b] : edges_) ++start[b + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    // A copy that moves along as places are filled; `start` itself must stay intact for the walk
    // below.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : edges_) from[fill[b]++] = a;
    std::vector<char> can_end(n, 0);
    std::vector<std::uint32_t> queue;
    for (std::uint32_t i = 0; i < n; ++i) {
      // An ending shows a move and has no live entries. Entries with empty names still count as
      // live here.
      const bool ending = states_[i].line != 0 && menus_[states_[i].menu].count == 0;
      // If 1000 of 1004 states were expanded, the last four count as able to end, so that stopping
      // early gives no false soft-lock.
      if (ending || i >= expanded_) {
        can_end[i] = 1;
        queue.push_back(i);
      }
    }
    // Walks the edges backwards from the endings. A state is marked when queued, so it enters the
    // queue once and loops do no harm.
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t b = queue[q];
      for (std::uint32_t j = start[b]; j < start[b + 1]; ++j) {
        if (!can_end[from[j]]) {
          can_end[from[j]] = 1;
          queue.push_back(from[j]);
        }
      }
    }
    return can_end;
  }

  // What the states showing one line have in common.
  struct Shown {
    std::uint32_t first;  // the first state showing the line
    std::uint32_t ending = kNoParent;
    std::uint32_t locked = kNoParent;
    // The views stay good because no menu is added once the exploration is over.
    std::array<std::string_view, MoveEngine::kMaxEntries> names{};  // as the first state naming each entry has it
  };

  // Every line some state shows, in line order.
  std::vector<Shown> ShownLines(const std::vector<char>& can_end) const {
    // The states at each line, in line order and within a line in the order found.
    std::vector<std::uint32_t> at_line;
    at_line.reserve(states_.size());
    for (std::uint32_t i = 0; i < states_.size(); ++i) {
      if (states_[i].line != 0) at_line.push_back(i);
    }
    // Stable, so the first state at a line is the one found earliest, and the paths reported for
    // it are short.
    std::stable_sort(at_line.begin(), at_line.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return states_[a].line < states_[b].line; });
    std::vector<Shown> shown;
    std::vector<std::uint32_t> menus_seen;
    for (std::size_t g = 0; g < at_line.size();) {
      const std::uint32_t line = states_[at_line[g]].line;
      Shown s{at_line[g]};
      menus_seen.clear();
      for (; g < at_line.size() && states_[at_line[g]].line == line; ++g) {
        const std::uint32_t i = at_line[g];
        const std::uint32_t menu = states_[i].menu;
        if (s.ending == kNoParent && menus_[menu].count == 0) s.ending = i;
        if (s.locked == kNoParent && !can_end[i]) s.locked = i;
        // A menu shared by many states is read once. The two checks above come first because they
        // must see every state.
        if (std::find(menus_seen.begin(), menus_seen.end(), menu) != menus_seen.end()) continue;
        menus_seen.push_back(menu);
        ForEachKept(menu, [&](int k, std::string_view name, std::string_view, std::string_view) {
          // Later menus only fill positions that no earlier one has named.
          if (s.names[static_cast<std::size_t>(k)].empty()) s.names[static_cast<std::size_t>(k)] = name;
        });
      }
      shown.push_back(s);
    }
    return shown;
  }

  // Endings reached, soft-locks, and moves no state shows.
  void ReachFindings(const std::vector<Shown>& shown) {
    const MoveTable& table = story_.table();
    for (const Shown& s : shown) {
      result_.moves_reached.emplace(table.id(states_[s.first].move));
      // Counts lines with an ending, not states: one ending reached with several sets of events
      // counts once.
      if (s.ending != kNoParent) ++result_.endings;
    }
    for (const Shown& s : shown) {
      if (s.ending != kNoParent) {
        Report(states_[s.ending].line, 5, Severity::kNote, "ending-reached", "this ending can be reached",
               Repro(s.ending));
      }
    }
    for (const Shown& s : shown) {
      if (s.locked != kNoParent) {
        result_.soft_locked.emplace(table.id(states_[s.locked].move));
        Report(states_[s.locked].line, 0, Severity::kError, "soft-lock",
               "from here no ending can be reached, whatever the reader chooses", Repro(s.locked));
      }
    }
    if (out_ == nullptr) return;
    // One longer than the table because lines count from 1.
    std::vector<char> reached(table.size() + 1, 0);
    for (const Shown& s : shown) reached[states_[s.first].line] = 1;
    table.ForEachMove([&](MoveTable::Move move) {
      // Looks at the move's last record, since that is the line Capture gives a state showing it.
      if (reached[move.last + 1]) return;
      Report(move.last + 1, 1, Severity::kWarning, "unreachable-move",
             "move '" + DisplayText(table.id(move.first)) + "' can never be shown" +
                 (result_.stopped ? " within the states explored" : ""),
             {});
    });
  }

  // Which entries of the moves shown were taken, and by which target.
  void Coverage(const std::vector<Shown>& shown) {
    const MoveTable& table = story_.table();
    for (const Shown& s : shown) {
      const std::uint32_t line = states_[s.first].line;
      const std::uint32_t move = states_[s.first].move;
      const std::string_view id = table.id(move);
      const std::uint32_t taken = taken_[move];
      std::optional<MoveRecord> fields;
      std::array<MenuEntry, kMaxEntries> entries{};
      for (int k = 0; k < MoveEngine::kMaxEntries; ++k) {
        const std::string_view name = s.names[static_cast<std::size_t>(k)];
        // An entry that no state showed with a name is left out of the totals and the findings.
        if (name.empty()) continue;
        ++result_.entries;
        // With `taken` 9, the first entry has bits 1 (usual only) and the second bits 2 (alternate
        // only).
        const unsigned bits = taken >> (2 * k) & 3;
        if (bits != 0) ++result_.entries_taken;
        if (bits & 1) result_.targets_taken.emplace(std::string(id), k + 1, false);
        if (bits & 2) result_.targets_taken.emplace(std::string(id), k + 1, true);
        // The totals above are wanted even without findings; the rest only serves the messages.
        if (out_ == nullptr) continue;
        // The record is split at most once per line, when the first named entry needs its targets.
        if (!fields) {
          fields.emplace(table.line(line - 1));
          ForEachEntry(*fields, [&](int i, const MenuEntry& e) { entries[static_cast<std::size_t>(i)] = e; });
        }
        const int b = 4 * k;
        const MenuEntry& entry = entries[static_cast<std::size_t>(k)];
        const std::string what = "entry " + std::to_string(k + 1) + " ('" + DisplayText(name) + "')";
        if (!(bits & 1)) {
          Report(line, static_cast<std::uint32_t>(b + 6), Severity::kWarning, "never-taken",
                 "the usual target '" + DisplayText(entry.usual) + "' of " + what +
                     " is never taken: its event has always ended when this move is shown",
                 {});
        }
        // Without an event there is nothing to switch targets, and with equal targets the reader
        // would see no difference.
        if (!(bits & 2) && entry.event != kNoEvent && entry.alternate != entry.usual) {
          Report(line, static_cast<std::uint32_t>(b + 8), Severity::kWarning, "never-taken",
                 "the alternate target '" + DisplayText(entry.alternate) + "' of " + what +
                     " is never taken: its event has never ended when this move is shown",
                 {});
        }
      }
    }
  }

  void Conclude() {
    result_.moves = story_.table().move_count();
    const std::vector<Shown> shown = ShownLines(CanEnd());
    ReachFindings(shown);
    Coverage(shown);
  }

  MemoryStory& story_;
  ExploreWindow window_;
  // Declared before engine_, as is window_: members are built in this order and the engine's
  // constructor takes both.
  CountingStory counting_;
  MoveEngine engine_;
  // A reference, so the caller's options must last as long as the Explorer.
  const ExploreOptions& options_;
  Diagnostics* out_;
  ExploreResult result_;

  std::vector<std::uint32_t> taken_;  // per move of the story, the targets taken
  std::vector<State> states_;
  FlatIndex state_index_;
  std::vector<std::string> memos_;
  FlatIndex memo_index_;
  std::string menu_bytes_;  // every distinct menu, one after another
  std::vector<Menu> menus_;
  FlatIndex menu_index_;
  std::string scratch_;  // the menu being looked up
  std::deque<EventTable> event_tables_;
  FlatIndex events_index_;
  // Pairs of source and target state, one for each entry taken.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
  std::size_t expanded_ = 0;
  std::unordered_set<std::uint64_t> full_seen_, stuck_seen_, same_seen_;
  std::set<std::tuple<std::uint32_t, int, std::string>> errors_seen_;
};

}  // namespace

// Adds 1 to each position, as the player is fed numbers from 1: {1, 0} gives printf '2\n1\n'. No
// choices means empty input, so only the start is shown.
std::string ReproLine(std::string_view folder, const std::vector<int>& choices) {
  std::string line;
  if (choices.empty()) {
    line = "velmora-play -C " + ShellQuoted(folder) + " </dev/null";
    return line;
  }
  line = "printf '";
  for (const int c : choices) line += std::to_string(c + 1) + "\\n";
  line += "' | velmora-play -C " + ShellQuoted(folder);
  return line;
}

// With a null `out` the result is still filled in full; only the findings are left out.
ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Diagnostics* out) {
  return Explorer(story, options, out).Run();
}

}  // namespace velmora
