/*
 * Walks the screens a reader can reach in a story, breadth-first, up to a limit on states, and
 * reports problems. Start captures the first screen as state 0. Expand puts the engine back to a
 * state, takes each named entry in turn, and lets Capture and Add turn the outcome into a new or
 * known state, while Findings reports what a single choice shows. Once the walk ends, Conclude
 * works on the recorded states and edges to find endings, soft-locks, unreachable moves and
 * targets never taken. The story's lines must stay unchanged throughout, as ids are kept as views.
 */
#include "tools/explorer.h"

#include "engine/error.h"
#include "engine/error_box_text.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"
#include "engine/record_fields.h"
#include "engine/story_files.h"
#include "engine/window_ops.h"
#include "tools/diagnostics.h"
#include "engine/display_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();

// Counts the records that a move applied in full, so a state knows which move it shows.
class CountingStory : public StoryFiles {
 public:
  explicit CountingStory(MemoryStory& inner) : inner_(inner) {}

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override {
    inner_.ForEachRecord(id, [&](std::string_view record) {
      visit(record);
      // Counted after the visit, so a record whose visit throws does not count.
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
    memo_set = true;
  }
  // Forgetting the pick is enough to make NamesText and NamesIndex answer as an empty selection
  // would.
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
  // Marks a free slot, so no entry may have this index.
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Sizes stay powers of two, as the masks need, and at least twice the entries: 100 entries ask
  // for 200 slots and get 256.
  void Reserve(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  // The index of the entry `same` accepts among those with `hash`; when there
  // is none, `add` makes one and its index is kept.
  template <class Same, class Add>
  std::pair<std::uint32_t, bool> FindOrAdd(std::uint64_t hash, Same same, Add add) {
    // Keeps at least half the slots free: with 16 slots the eighth entry still fits (2 * 8 = 16),
    // and the ninth doubles them to 32.
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const auto tag = static_cast<std::uint32_t>(Spread(hash) >> 32);
    const std::size_t mask = slots_.size() - 1;
    // Steps to the next slot on a clash and wraps at the end. Free slots always remain, so the
    // search ends, and as nothing is ever removed, a free slot proves the entry is absent.
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.index == kNone) {
        // `slot` is a reference into slots_, so `add` must not add to this same index. If it
        // throws, the slot stays free and the count unchanged.
        slot = {tag, add()};
        ++used_;
        return {slot.index, true};
      }
      if (slot.tag == tag && same(slot.index)) return {slot.index, false};
    }
  }

  template <class Same>
  std::uint32_t Find(std::uint64_t hash, Same same) const {
    // With no slots the mask would wrap round to all ones and the first look would be out of
    // bounds.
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
    // The tag is the upper half of the result and also picks the slot, so the multiplications have
    // to carry differences in the low bits upwards.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

  // Slots are placed again from their tags alone, so the entries are not needed. They are known to
  // differ, so nothing is compared either.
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

// The order of the values matters, so the same parts in other places usually give another hash.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// Event codes and their states are a few bytes: those are hashed as one number.
std::uint64_t HashOf(std::string_view s) {
  // Short strings are copied into a zeroed number. Mixing in the size tells apart strings that
  // differ only in trailing NULs. A clash costs time but no correctness, since the index compares
  // the entries themselves.
  if (s.size() > 8) return std::hash<std::string_view>{}(s);
  std::uint64_t v = 0;
  std::memcpy(&v, s.data(), s.size());
  return Mix(v, s.size());
}

// Starting from the count separates a menu from a longer one that begins with the same entries.
std::uint64_t HashOf(const TDataMenu* menu, std::size_t count) {
  std::uint64_t h = count;
  for (std::size_t i = 0; i < count; ++i) h = Mix(Mix(Mix(h, HashOf(menu[i].name)), HashOf(menu[i].move)), HashOf(menu[i].event));
  return h;
}

std::uint64_t HashOf(const EventTable& events) {
  std::uint64_t h = 0;
  for (const TDataParam& p : events.data_param()) h = Mix(Mix(h, HashOf(p.code)), HashOf(p.state));
  return h;
}

// A state names its menu, memo text and event table by number; equal parts are
// kept once, so comparing states compares four numbers.
struct State {
  std::uint32_t parent = kNoParent;
  std::uint8_t choice = 0;  // the position taken in the parent, from 0
  std::uint32_t line = 0;   // the last record of the move shown, from 1; 0 before any
  std::uint32_t memo = 0;
  std::uint32_t menu = 0;  // the live entries
  std::uint32_t events = 0;

  // `parent` and `choice` are left out because they tell how the state was first reached, not what
  // it is. Comparing them would make every path a state of its own, and a story with a loop would
  // have no end of states.
  bool SameAs(const State& o) const { return line == o.line && memo == o.memo && menu == o.menu && events == o.events; }
  std::uint64_t Hash() const { return Mix(Mix(Mix(line, memo), menu), events); }
};

// Per (record line, entry): 1 when its usual target was taken, 2 its alternate.
struct Taken {
  std::uint64_t key;
  std::uint8_t bits;
};

std::uint64_t Key(std::uint32_t line, int k) { return std::uint64_t{line} << 8 | static_cast<std::uint64_t>(k); }

std::string ShellQuoted(std::string_view s) {
  // An empty string is not plain: it must come out as '' or the shell would drop the argument.
  bool plain = !s.empty();
  for (const char c : s) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+").find(c) != std::string_view::npos);
  if (plain) return std::string(s);
  std::string q = "'";
  // A quote cannot stand inside single quotes, so each one closes them, adds \' and opens them
  // again: it's becomes 'it'\''s'.
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Explorer {
 public:
  Explorer(MemoryStory& story, const ExploreOptions& options, Diagnostics* out)
      : story_(story), counting_(story), engine_(window_, counting_), options_(options), out_(out) {
    // The one pass over the table: where each move id's last record is.
    const auto& lines = story_.lines();
    ids_.reserve(lines.size());
    id_index_.Reserve(lines.size());
    for (std::uint32_t i = 0; i < lines.size(); ++i) {
      const std::string_view id = FirstField(lines[i]);
      const auto [at, added] = id_index_.FindOrAdd(
          std::hash<std::string_view>{}(id), [&](std::uint32_t j) { return ids_[j].id == id; },
          [&] {
            ids_.push_back({id, 0});
            return static_cast<std::uint32_t>(ids_.size() - 1);
          });
      ids_[at].line = i + 1;
    }
  }

  ExploreResult Run() {
    // Only a first guess at memory: a huge max_states reserves for 65,536 states, and the
    // containers grow from there.
    const std::size_t expected = std::min<std::size_t>(options_.max_states, 1 << 16);
    states_.reserve(expected);
    state_index_.Reserve(expected);
    edges_.reserve(4 * expected);
    Start();
    std::size_t next = 0;
    auto last_progress = std::chrono::steady_clock::now();
    // New states go to the end of states_, so taking them by index is a breadth-first walk and the
    // vector is its own queue.
    for (; next < states_.size(); ++next) {
      // Looked at before a state is expanded, never during it, so the last expansion may
      // overshoot: with a limit of 100, 99 states and three new ones make 102. Stopping here means
      // at least one state was left unexpanded.
      if (states_.size() >= options_.max_states) {
        result_.stopped = true;
        break;
      }
      Expand(static_cast<std::uint32_t>(next));
      // The clock is asked only once in 1,024 states, and the line is redrawn at most twice a
      // second.
      if (options_.progress && (next & 1023) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_progress > std::chrono::milliseconds(500)) {
          std::fprintf(stderr, "\rexploring: %zu states, %zu transitions", states_.size(), result_.transitions);
          last_progress = now;
        }
      }
    }
    if (options_.progress) std::fprintf(stderr, "\r\033[K");
    // States from this index on have no outgoing edges recorded; Conclude has to know them from
    // states that lead nowhere.
    expanded_ = next;
    result_.states = states_.size();
    Conclude();
    // The result is moved out, so an Explorer runs once.
    return std::move(result_);
  }

 private:
  struct IdLine {
    std::string_view id;
    std::uint32_t line;  // the id's last record, from 1
  };

  // The line of the last record with `id`, or 0 when there is none.
  std::uint32_t LastLine(std::string_view id) const {
    const std::uint32_t at =
        id_index_.Find(std::hash<std::string_view>{}(id), [&](std::uint32_t j) { return ids_[j].id == id; });
    return at == FlatIndex::kNone ? 0 : ids_[at].line;
  }

  std::uint32_t InternMemo(const std::string& memo) {
    // Equal texts get the same number, so states can compare memos as numbers.
    return memo_index_
        .FindOrAdd(
            std::hash<std::string_view>{}(memo), [&](std::uint32_t i) { return memos_[i] == memo; },
            [&] {
              memos_.push_back(memo);
              return static_cast<std::uint32_t>(memos_.size() - 1);
            })
        .first;
  }

  std::span<const TDataMenu> MenuOf(std::uint32_t menu) const {
    // The span points into menu_entries_ and is good only until InternMenu adds a menu.
    return {menu_entries_.data() + menus_[menu].first, menus_[menu].second};
  }

  std::uint32_t InternMenu(const TDataMenu* menu, std::size_t count) {
    return menu_index_
        .FindOrAdd(
            HashOf(menu, count),
            [&](std::uint32_t i) {
              const auto known = MenuOf(i);
              return std::equal(known.begin(), known.end(), menu, menu + count);
            },
            [&] {
              // The size before the insert is where the new menu begins: menus of three and two
              // entries are kept as (0, 3) and (3, 2).
              menus_.emplace_back(static_cast<std::uint32_t>(menu_entries_.size()), static_cast<std::uint32_t>(count));
              menu_entries_.insert(menu_entries_.end(), menu, menu + count);
              return static_cast<std::uint32_t>(menus_.size() - 1);
            })
        .first;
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
    // A known state keeps its first parent and choice. As the walk is breadth-first, that is a
    // shortest way to it, and a parent's index is lower than its child's, so PathTo comes to an
    // end.
    return state_index_
        .FindOrAdd(
            s.Hash(), [&](std::uint32_t i) { return states_[i].SameAs(s); },
            [&] {
              states_.push_back(s);
              return static_cast<std::uint32_t>(states_.size() - 1);
            })
        .first;
  }

  // Reads the screen after a move: `line` counts only if a record was applied, and `memo` is the
  // number to keep when the window's text was not set. Parent and choice are left to the caller.
  State Capture(std::uint32_t line, std::uint32_t memo) {
    State s;
    s.line = counting_.applied > 0 ? line : 0;
    s.memo = window_.memo_set ? InternMemo(window_.memo) : memo;
    s.menu = InternMenu(engine_.data_menu().data(), static_cast<std::size_t>(engine_.menu_count()));
    s.events = InternEvents(engine_.data_param());
    return s;
  }

  void Start() {
    // The text the memo holds before a record sets it.
    window_.memo = "Memo_desktop";
    const std::uint32_t initial = InternMemo(window_.memo);
    std::optional<std::string> error;
    try {
      engine_.Start();
    } catch (const Error& e) {
      error = ErrorBoxText(e.message());
    }
    // Added even after an error, since the walk and the reports below need a state 0. A parent of
    // kNoParent marks it as the root.
    Add(Capture(LastLine(kFirstMove), initial));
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
    std::vector<int> path;
    // Collects the choices from the state back to the root, so they are turned round for the
    // result.
    for (std::uint32_t i = index; states_[i].parent != kNoParent; i = states_[i].parent) path.push_back(states_[i].choice);
    return {path.rbegin(), path.rend()};
  }

  std::string Repro(std::uint32_t index, int extra = -1) const {
    std::vector<int> path = PathTo(index);
    // `extra` is the choice a finding is about, taken from the state at `index`; -1 adds none.
    if (extra >= 0) path.push_back(extra);
    return ReproLine(options_.folder, path);
  }

  void Report(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string text,
              std::string repro) {
    if (out_) out_->Add(kMoveTablePath, line, field, severity, check, std::move(text), std::move(repro));
  }

  void MarkTaken(std::uint32_t line, int k, bool alternate) {
    const std::uint64_t key = Key(line, k);
    const std::uint32_t at = taken_index_
                                 .FindOrAdd(
                                     key, [&](std::uint32_t i) { return taken_[i].key == key; },
                                     [&] {
                                       taken_.push_back({key, 0});
                                       return static_cast<std::uint32_t>(taken_.size() - 1);
                                     })
                                 .first;
    // The bits add up over all states at this line: 3 means both targets were taken.
    taken_[at].bits |= alternate ? 2 : 1;
  }

  int TakenBits(std::uint32_t line, int k) const {
    const std::uint64_t key = Key(line, k);
    const std::uint32_t at = taken_index_.Find(key, [&](std::uint32_t i) { return taken_[i].key == key; });
    return at == FlatIndex::kNone ? 0 : taken_[at].bits;
  }

  void Expand(std::uint32_t index) {
    // Copies: states_, the menus and the event tables may grow while this state is expanded.
    const State from = states_[index];
    const EventTable events = event_tables_[from.events];
    // Holds the live entries in front and default ones behind, as a whole menu for Restore.
    MoveEngine::Menu full{};
    const auto menu = MenuOf(from.menu);
    std::copy(menu.begin(), menu.end(), full.begin());
    const auto count = static_cast<int>(menu.size());
    for (int k = 0; k < count; ++k) {
      const TDataMenu& entry = full[static_cast<std::size_t>(k)];
      // An entry without a name is not taken but keeps its place, so k is still the position in
      // the record.
      if (entry.name.empty()) continue;
      ++result_.transitions;
      const bool alternate = events.EventEnded(entry.event);
      if (from.line != 0) MarkTaken(from.line, k, alternate);

      // Done for each entry, because taking the one before changed the engine and the window. The
      // counters are cleared too, or findings would be laid to the wrong choice.
      engine_.Restore(full, count, events);
      window_.picked = k;
      window_.picked_name = entry.name;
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
      // The move's last record stands for the screen, as LastLine has it. An error does not stop
      // the capture: whatever the engine holds by then becomes the next state.
      State next = Capture(found ? LastLine(entry.move) : from.line, from.memo);
      if (!found) next.line = from.line;
      next.parent = index;
      next.choice = static_cast<std::uint8_t>(k);
      const std::uint32_t to = Add(next);
      // Recorded for known states too; Conclude needs every way into a state, not just the first.
      edges_.emplace_back(index, to);
      Findings(index, from.line, k, entry, error, found, to == index);
    }
  }

  // Each kind of finding is told once per line and entry, though many states may share them. The
  // first state to show it is expanded first, so its reproduction is as short as any. An error is
  // told again when its text differs.
  void Findings(std::uint32_t index, std::uint32_t line, int k, const TDataMenu& entry,
                const std::optional<std::string>& error, bool found, bool unchanged) {
    // An entry fills four fields from field 5 on: name, target, event, alternate target. For k = 1
    // they are 9, 10, 11 and 12.
    const auto name_field = static_cast<std::uint32_t>(5 + 4 * k);
    // Made only for a finding: most transitions have none.
    const auto what = [&] { return "entry " + std::to_string(k + 1) + " ('" + DisplayText(entry.name) + "')"; };
    // Apart from the chain below, as the message can come with any of its outcomes. Of error,
    // nothing found and same screen, only the first that holds is considered.
    if (window_.messages > 0 && full_seen_.insert(Key(line, k)).second) {
      Report(line, name_field + 2, Severity::kWarning, "full-event-reached",
             "taking " + what() + " shows \"full event!!\"", Repro(index, k));
    }
    if (error) {
      if (errors_seen_.insert({line, k, *error}).second) {
        Report(line, name_field, Severity::kError, "choice-error",
               "taking " + what() + " raises the error '" + DisplayText(*error) + "'", Repro(index, k));
      }
    } else if (!found) {
      if (stuck_seen_.insert(Key(line, k)).second) {
        Report(line, name_field + 1, Severity::kWarning, "stuck-choice",
               "taking " + what() + " changes nothing: no record has move id '" + DisplayText(entry.move) + "'",
               Repro(index, k));
      }
    } else if (unchanged && same_seen_.insert(Key(line, k)).second) {
      Report(line, name_field + 1, Severity::kNote, "no-change",
             "taking " + what() + " shows the same screen again", Repro(index, k));
    }
  }

  // For each line in `firsts` (line, state) in state order: its first state, by line.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> FirstByLine(
      std::vector<std::pair<std::uint32_t, std::uint32_t>> firsts) {
    // The stable sort leaves states of one line in index order, so the one kept is the earliest
    // found: (3,0), (2,1), (3,4) becomes (2,1), (3,0).
    std::stable_sort(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    firsts.erase(std::unique(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 firsts.end());
    return firsts;
  }

  void Conclude() {
    const auto& lines = story_.lines();
    result_.moves = ids_.size();

    // Which states can still reach an ending; states left unexpanded might.
    const std::size_t n = states_.size();
    // Turns the edges round: from[start[b]] up to from[start[b + 1]] are the states that lead to
    // b. For edges 0-1, 0-2 and 1-2, start becomes 0, 0, 1, 3, and state 2 finds its sources 0 and
    // 1 at positions 1 and 2.
    std::vector<std::uint32_t> start(n + 1, 0), from(edges_.size());
    for (const auto& [a, b] : edges_) ++start[b + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    // A cursor for each state, moved on as its sources are filled in, so that `start` keeps the
    // bounds.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : edges_) from[fill[b]++] = a;
    std::vector<char> can_end(n, 0);
    std::vector<std::uint32_t> queue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> endings, shown, locked;
    for (std::uint32_t i = 0; i < n; ++i) {
      const bool ending = states_[i].line != 0 && menus_[states_[i].menu].second == 0;
      if (ending) endings.emplace_back(states_[i].line, i);
      // Taking unexpanded states as able to end keeps the limit from causing soft-lock reports.
      if (ending || i >= expanded_) {
        can_end[i] = 1;
        queue.push_back(i);
      }
    }
    // Goes backwards from the endings. can_end is set as a state is queued, so each is queued once
    // and loops do no harm.
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t b = queue[q];
      for (std::uint32_t j = start[b]; j < start[b + 1]; ++j) {
        if (!can_end[from[j]]) {
          can_end[from[j]] = 1;
          queue.push_back(from[j]);
        }
      }
    }
    endings = FirstByLine(std::move(endings));
    result_.endings = endings.size();

    // The name of each (line, entry) as the first state at that line shows it;
    // states sharing a line mostly share a menu, so each pair is looked at once.
    struct Name {
      std::uint64_t key;
      std::string_view name;
    };
    std::vector<Name> names;
    FlatIndex pairs_index;
    std::vector<std::uint64_t> pairs;
    for (std::uint32_t i = 0; i < n; ++i) {
      const State& s = states_[i];
      if (s.line == 0) continue;
      shown.emplace_back(s.line, i);
      if (!can_end[i]) locked.emplace_back(s.line, i);
      // The line has the upper 32 bits and the menu's number the lower, so different pairs have
      // different keys.
      const std::uint64_t pair = std::uint64_t{s.line} << 32 | s.menu;
      const bool added = pairs_index
                             .FindOrAdd(
                                 pair, [&](std::uint32_t j) { return pairs[j] == pair; },
                                 [&] {
                                   pairs.push_back(pair);
                                   return static_cast<std::uint32_t>(pairs.size() - 1);
                                 })
                             .second;
      if (!added) continue;
      const auto menu = MenuOf(s.menu);
      for (int k = 0; k < static_cast<int>(menu.size()); ++k) {
        // The names are views into the stored menus, which do not grow any more at this point.
        if (!menu[static_cast<std::size_t>(k)].name.empty()) names.push_back({Key(s.line, k), menu[static_cast<std::size_t>(k)].name});
      }
    }
    shown = FirstByLine(std::move(shown));
    locked = FirstByLine(std::move(locked));
    // Sorted by line and entry; being stable, it leaves the name from the earliest state first,
    // and that is the one kept.
    std::stable_sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.key < b.key; });
    names.erase(std::unique(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.key == b.key; }),
                names.end());

    for (const auto& [line, i] : shown) {
      result_.moves_reached.emplace(FirstField(lines[line - 1]));
    }
    for (const auto& [line, i] : endings) {
      Report(line, 5, Severity::kNote, "ending-reached", "this ending can be reached", Repro(i));
    }
    for (const auto& [line, i] : locked) {
      Report(line, 0, Severity::kError, "soft-lock",
             "from here no ending can be reached, whatever the reader chooses", Repro(i));
    }
    if (out_ != nullptr) {
      // One more than there are lines, because lines count from 1. Only an id's last record is
      // looked up, as that is the line a state carries.
      std::vector<char> reached(lines.size() + 1, 0);
      for (const auto& [line, i] : shown) reached[line] = 1;
      for (const auto& [id, line] : ids_) {
        if (reached[line]) continue;
        Report(line, 1, Severity::kWarning, "unreachable-move",
               "move '" + DisplayText(id) + "' can never be shown" +
                   (result_.stopped ? " within the states explored" : ""),
               {});
      }
    }
    result_.entries = names.size();
    for (const auto& [key, name] : names) {
      const auto line = static_cast<std::uint32_t>(key >> 8);
      const auto k = static_cast<int>(key & 0xff);
      const int bits = TakenBits(line, k);
      const std::string id(FirstField(lines[line - 1]));
      // Counts an entry once, even when both its targets were taken; targets_taken has each target
      // separately, with entries counted from 1.
      if (bits != 0) ++result_.entries_taken;
      if (bits & 1) result_.targets_taken.emplace(id, k + 1, false);
      if (bits & 2) result_.targets_taken.emplace(id, k + 1, true);
      if (out_ == nullptr) continue;
      const RecordFields fields(lines[line - 1]);
      const int b = 4 * k;
      const std::string what = "entry " + std::to_string(k + 1) + " ('" + DisplayText(name) + "')";
      if (!(bits & 1)) {
        Report(line, static_cast<std::uint32_t>(b + 6), Severity::kWarning, "never-taken",
               "the usual target '" + DisplayText(fields.Field(b + 6)) + "' of " + what +
                   " is never taken: its event has always ended when this move is shown",
               {});
      }
      // An event of "none" leaves no alternate to miss, and one equal to the usual target would
      // lead to the same move.
      if (!(bits & 2) && fields.Field(b + 7) != "none" && fields.Field(b + 8) != fields.Field(b + 6)) {
        Report(line, static_cast<std::uint32_t>(b + 8), Severity::kWarning, "never-taken",
               "the alternate target '" + DisplayText(fields.Field(b + 8)) + "' of " + what +
                   " is never taken: its event has never ended when this move is shown",
               {});
      }
    }
  }

  MemoryStory& story_;
  // Declared before engine_, which is constructed from window_ and counting_; members are built in
  // this order.
  ExploreWindow window_;
  CountingStory counting_;
  MoveEngine engine_;
  const ExploreOptions& options_;
  // May be null: then nothing is reported, but the result is still filled in.
  Diagnostics* out_;
  ExploreResult result_;

  std::vector<IdLine> ids_;  // in the order of their first records
  FlatIndex id_index_;
  std::vector<State> states_;
  FlatIndex state_index_;
  std::vector<std::string> memos_;
  FlatIndex memo_index_;
  std::vector<TDataMenu> menu_entries_;                       // every distinct menu, one after another
  std::vector<std::pair<std::uint32_t, std::uint32_t>> menus_;  // (first entry, count)
  FlatIndex menu_index_;
  std::vector<EventTable> event_tables_;
  FlatIndex events_index_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
  std::size_t expanded_ = 0;
  std::vector<Taken> taken_;
  FlatIndex taken_index_;
  std::unordered_set<std::uint64_t> full_seen_, stuck_seen_, same_seen_;
  std::set<std::tuple<std::uint32_t, int, std::string>> errors_seen_;
};

}  // namespace

// Choices count from 0 here and from 1 for the player: 0 and 2 in folder "demo" give printf
// '1\n3\n' | velmora-play -C demo. With no choices the input is empty, so the player gets only the
// start.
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

ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Diagnostics* out) {
  // The Explorer keeps references to `story` and `options`, which outlive it as it is gone when
  // this returns.
  return Explorer(story, options, out).Run();
}

}  // namespace velmora
