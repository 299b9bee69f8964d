#include "tools/analysis/explorer.h"

#include "display/display_text.h"
#include "display/editor_text.h"
#include "display/error_text.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/headless_window.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story.h"
#include "engine/story_paths.h"
#include "tools/analysis/choice_tree.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/soft_locks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The story as the engine sees it while exploring: each record applied is
// named by its line, and a detail text is checked but not copied, since a
// state is known by the record it shows and never by the text's bytes.
class ExploredStory : public Story {
 public:
  explicit ExploredStory(MemoryStory& inner) : inner_(inner) {}

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override {
    inner_.ForEachRecordLine(id, [&](std::uint32_t line) {
      visit(inner_.table().line(line));
      last_applied = line;
      ++applied;
    });
  }
  std::string DetailText(std::string_view detail_id) override {
    inner_.DetailTextRef(detail_id);
    return {};
  }

  int applied = 0;                     // records applied in full by the last move
  std::uint32_t last_applied = kNone;  // the line of the last of them

 private:
  MemoryStory& inner_;
};

// Open addressing over entries kept elsewhere: a slot holds 32 bits of an
// entry's hash and its index, so growing moves no entry and an entry is
// compared only when those bits agree.
class FlatIndex {
 public:
  void Reserve(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  // The index of the entry `same` accepts among those with `hash`, or kNone.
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
  // Keeps `index` as the entry for `hash`, which Find did not know.
  void Insert(std::uint64_t hash, std::uint32_t index) {
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const auto tag = static_cast<std::uint32_t>(Spread(hash) >> 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    while (slots_[i].index != kNone) i = (i + 1) & mask;
    slots_[i] = {tag, index};
    ++used_;
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t index = kNone;
  };

  // Hashes of small numbers differ only in their low bits.
  static std::uint64_t Spread(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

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
  std::uint64_t v = 0;
  std::memcpy(&v, s.data(), s.size());
  return Mix(v, s.size());
}

std::uint64_t HashOf(const EventTable& events) {
  std::uint64_t h = 0;
  for (const TDataParam& p : events.data_param()) h = Mix(Mix(h, HashOf(p.code)), HashOf(p.state));
  return h;
}

using State = ExploredState;
std::uint64_t HashOf(const State& s) { return Mix(Mix(s.line, s.alternates), s.events); }

class Explorer {
 public:
  Explorer(MemoryStory& story, const ExploreOptions& options, Findings* out)
      : table_(story.table()),
        explored_(story),
        engine_(window_, explored_),
        options_(options),
        out_(out),
        tree_(std::make_shared<ChoiceTree>(options.folder)) {
    // Two bits per entry of each move, at its first record: 1 when its usual target was taken, 2 its alternate.
    taken_.assign(table_.size(), 0);
    if (out_ != nullptr) {
      out_->KeepTree(tree_);
      out_->SetPlayer(options.player);
    }
  }

  ExploreResult Run() {
    const std::size_t expected = std::min<std::size_t>(options_.max_states, std::size_t{1} << 16);
    states_.reserve(expected);
    state_index_.Reserve(expected);
    edges_.reserve(2 * expected);
    Start();
    auto last_progress = std::chrono::steady_clock::now();
    for (std::size_t next = 0; next < states_.size(); ++next) {
      if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
        result_.stopped = result_.cancelled = true;
        return std::move(result_);
      }
      Expand(static_cast<std::uint32_t>(next));
      if (options_.progress && (next & 1023) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_progress > std::chrono::milliseconds(500)) {
          std::fprintf(stderr, "\rexploring: %zu states, %zu transitions", states_.size(), result_.transitions);
          last_progress = now;
        }
      }
    }
    if (options_.progress) std::fprintf(stderr, "\r\033[K");
    result_.states = states_.size();
    Conclude();
    return std::move(result_);
  }

 private:
  std::uint32_t InternEvents(const EventTable& events) {
    const std::uint64_t hash = HashOf(events);
    std::uint32_t i = events_index_.Find(hash, [&](std::uint32_t k) { return event_tables_[k] == events; });
    if (i == kNone) {
      i = static_cast<std::uint32_t>(event_tables_.size());
      event_tables_.push_back(events);
      events_index_.Insert(hash, i);
    }
    return i;
  }

  // The state's number, adding it when it is new; kNone when it is new but
  // the bound on states is reached, so it stays unexplored.
  std::uint32_t Add(const State& s, std::uint32_t parent, int choice) {
    const std::uint64_t hash = HashOf(s);
    const std::uint32_t known = state_index_.Find(hash, [&](std::uint32_t i) { return states_[i].SameAs(s); });
    if (known != kNone) return known;
    if (states_.size() >= options_.max_states) {
      result_.stopped = true;
      return kNone;
    }
    states_.push_back(s);
    tree_->Add(parent, static_cast<std::uint8_t>(choice), s.line);
    const auto index = static_cast<std::uint32_t>(states_.size() - 1);
    state_index_.Insert(hash, index);
    return index;
  }

  // The engine's state after a move from `before`. Most moves keep the
  // events they came with, which a comparison finds sooner than a lookup.
  State Capture(const State& before) {
    State s = before;
    if (explored_.applied > 0) {
      s.line = explored_.last_applied + 1;
      s.move = table_.MoveOf(explored_.last_applied).first;
    }
    const EventTable& events = engine_.data_param();
    if (before.events == kNone || !(event_tables_[before.events] == events)) s.events = InternEvents(events);
    s.alternates = 0;
    for (int i = 0; i < engine_.menu_count(); ++i) {
      if (events.EventEnded(engine_.data_menu()[static_cast<std::size_t>(i)].event)) s.alternates |= 1u << i;
    }
    if (explored_.applied == 0) s.alternates = before.alternates;
    return s;
  }

  // The menu of `s` as the engine built it.
  MoveEngine::Menu MenuOf(const State& s, int& count) const {
    MoveEngine::Menu menu{};
    count = 0;
    if (s.line == 0) return menu;
    count = MoveEngine::BuildMenu(MoveRecord(table_.line(s.line - 1)), menu,
                                  [&](const MenuEntry& e) { return (s.alternates >> e.index() & 1) != 0; });
    return menu;
  }

  // Runs one engine step as the reader's window does; what the story raises
  // is its error box's text, anything else (the machine's) is not the story's
  // to answer for.
  template <typename Handler>
  std::optional<std::string> Step(Handler&& step) {
    std::optional<ErrorBox> box = RunGuarded(step);
    if (!box) return std::nullopt;
    if (!box->from_story) std::rethrow_exception(box->raised);
    return DisplayText(box->text);
  }

  void Start() {
    const std::optional<std::string> error = Step([this] { engine_.Start(); });
    State before;
    before.events = kNone;
    Add(Capture(before), ChoiceTree::kStart, 0);
    const Reproduction start{tree_.get(), 0, -1, states_[0].line};
    if (error) {
      Report(states_[0].line, 0, Severity::kError, Check::kStartError, "start-up raises the error '" + *error + "'", start);
    } else if (states_[0].line == 0) {
      Report(0, 0, Severity::kError, Check::kNoStart, "no record has move id '000', so start-up shows nothing", start);
    }
  }

  void Report(std::uint32_t line, std::uint32_t field, Severity severity, Check check, std::string_view text,
              Reproduction repro = {}, bool incomplete = false) {
    if (out_) out_->Add(kMoveTablePath, line, field, severity, check, text, repro, incomplete);
  }

  // The state on the way from start-up to `node`, nearest it, that the
  // player can start in (--from, --events), or kStart for none but
  // start-up: the shortest way to show what happens at `node`.
  std::uint32_t ReplayStart(std::uint32_t node) {
    for (std::uint32_t i = node; i != ChoiceTree::kStart && i != 0; i = tree_->parent(i)) {
      if (Startable(i)) return i;
    }
    return ChoiceTree::kStart;
  }

  // Whether starting in the move state `index` shows, with the events its
  // table holds, puts the engine in that very state: proven by starting so,
  // since a state a move half applied before an error cannot be started in.
  bool Startable(std::uint32_t index) {
    if (startable_.size() < states_.size()) startable_.resize(states_.size(), -1);
    std::int8_t& known = startable_[index];
    if (known >= 0) return known != 0;
    known = 0;
    const State s = states_[index];
    if (s.line == 0) return false;
    StartState start;
    start.move.assign(table_.id(s.move));
    for (const TDataParam& slot : event_tables_[s.events].data_param()) {
      if (!slot.code.empty()) start.ended.push_back(slot.code);
    }
    if (!RoundTrips(start.move)) return false;
    for (const std::string& key : start.ended) {
      if (!RoundTrips(key)) return false;
    }
    engine_.Restore(MoveEngine::Menu{}, 0, EventTable());
    messages_ = 0;
    explored_.applied = 0;
    if (Step([&] { engine_.StartIn(start); }) || messages_ > 0 || explored_.applied == 0) return false;
    if (explored_.last_applied + 1 != s.line || !(engine_.data_param() == event_tables_[s.events])) return false;
    std::uint16_t alternates = 0;
    for (int i = 0; i < engine_.menu_count(); ++i) {
      if (engine_.data_param().EventEnded(engine_.data_menu()[static_cast<std::size_t>(i)].event)) {
        alternates |= 1u << i;
      }
    }
    if (alternates != s.alternates) return false;
    tree_->KeepStart(index, start);
    known = 1;
    return true;
  }

  // A reproduction that shows state `node`, and then position `extra` taken
  // there, from the nearest state the player can start in.
  Reproduction ShownAt(std::uint32_t node, int extra, std::uint32_t end_line) {
    return Reproduction{tree_.get(), node, extra, end_line, out_ ? ReplayStart(node) : ChoiceTree::kStart};
  }

  void Expand(std::uint32_t index) {
    // A copy: states_ may grow while this state is expanded; event_tables_ keeps its elements in place.
    const State from = states_[index];
    const EventTable& events = event_tables_[from.events];
    int count = 0;
    const MoveEngine::Menu menu = MenuOf(from, count);
    for (int k = 0; k < count; ++k) {
      const TDataMenu& entry = menu[static_cast<std::size_t>(k)];
      if (entry.name.empty()) continue;
      ++result_.transitions;
      if (from.line != 0) taken_[from.move] |= ((from.alternates >> k & 1) ? 2u : 1u) << (2 * k);

      engine_.Restore(menu, count, events);
      engine_.ShowNames();
      window_.Select(k);
      messages_ = 0;
      explored_.applied = 0;
      const std::optional<std::string> error = Step([this] { engine_.TakeEntry(); });
      const std::uint32_t to = Add(Capture(from), index, k);
      if (to == kNone) {
        beyond_.push_back(index);
      } else {
        edges_.emplace_back(index, to);
      }
      const bool found = explored_.applied > 0;
      // What holds a reader where is worked out from these, for findings only.
      if (out_ != nullptr && (error || !found)) {
        failed_.push_back(FailedChoice{index, static_cast<std::uint8_t>(k), error.has_value()});
      }
      ReportChoice(index, from, k, entry, error, found, to == index, to == kNone ? 0 : states_[to].line);
    }
  }

  // `end_line`: the record shown once the entry is taken, from 1 (0 when not known).
  void ReportChoice(std::uint32_t index, const State& from, int k, const TDataMenu& entry,
                    const std::optional<std::string>& error, bool found, bool unchanged, std::uint32_t end_line) {
    const std::uint32_t line = from.line;
    const int number = k + 1;
    // Made only for a finding: most transitions have none.
    const auto what = [&] { return "entry " + std::to_string(number) + " ('" + DisplayExcerpt(entry.name) + "')"; };
    const std::uint64_t key = std::uint64_t{line} << 8 | static_cast<std::uint64_t>(k);
    const auto here = [&] { return ShownAt(index, k, end_line); };
    if (messages_ > 0 && full_seen_.insert(key).second) {
      Report(line, EntryField(number, FieldRole::kEvent), Severity::kWarning, Check::kFullEventReached,
             "taking " + what() + " shows \"full event!!\"", here());
    }
    if (error) {
      if (errors_seen_.insert({line, k, *error}).second) {
        Report(line, EntryField(number, FieldRole::kName), Severity::kError, Check::kChoiceError,
               "taking " + what() + " raises the error '" + *error + "'", here());
      }
    } else if (!found) {
      const bool alternate = (from.alternates >> k & 1) != 0;
      if (stuck_seen_.insert(key | (alternate ? 0x80 : 0)).second) {
        // At the target the entry took: its alternate once its event has ended.
        const FieldRole target = alternate ? FieldRole::kAlternate : FieldRole::kUsual;
        Report(line, EntryField(number, target), Severity::kWarning, Check::kStuckChoice,
               "taking " + what() + " changes nothing: no record has move id '" + DisplayExcerpt(entry.move) + "'",
               here());
      }
    } else if (unchanged && same_seen_.insert(key).second) {
      // A note that needs no replay: the entry shows the screen it was taken from.
      Report(line, EntryField(number, FieldRole::kUsual), Severity::kNote, Check::kNoChange,
             "taking " + what() + " shows the same screen again");
    }
  }

  // Whether the record a state shows has no entries: an ending.
  bool IsEnding(const State& s) {
    if (s.line == 0) return false;
    if (ending_.empty()) ending_.assign(table_.size() + 1, -1);
    std::int8_t& known = ending_[s.line];
    if (known < 0) known = velmora::IsEnding(MoveRecord(table_.line(s.line - 1)));
    return known != 0;
  }

  // What the states showing one line have in common.
  struct Shown {
    std::uint32_t first;  // the first state showing the line
    std::uint32_t ending = kNone;
    std::uint32_t locked = kNone;
    std::uint32_t begin = 0, end = 0;  // the states showing it, in at_line_
  };

  // Every line some state shows, in line order. A state is locked when no
  // ending can be reached from it, and that is proven only when no state it
  // can reach was left unexplored.
  std::vector<Shown> ShownLines() {
    std::vector<std::uint32_t> endings;
    for (std::uint32_t i = 0; i < states_.size(); ++i) {
      if (IsEnding(states_[i])) endings.push_back(i);
    }
    // Both ways only when findings are made, since only they follow choices forwards.
    edges_by_state_.emplace(states_.size(), edges_, out_ != nullptr);
    can_end_ = edges_by_state_->Reaching(endings);
    const std::vector<char> unknown = edges_by_state_->Reaching(beyond_);
    locked_.assign(states_.size(), 0);
    for (std::uint32_t i = 0; i < states_.size(); ++i) locked_[i] = !can_end_[i] && !unknown[i];
    // The states at each line, in line order and within a line in the order found.
    std::vector<std::uint32_t>& at_line = at_line_;
    at_line.reserve(states_.size());
    for (std::uint32_t i = 0; i < states_.size(); ++i) {
      if (states_[i].line != 0) at_line.push_back(i);
    }
    std::stable_sort(at_line.begin(), at_line.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return states_[a].line < states_[b].line; });
    std::vector<Shown> shown;
    for (std::size_t g = 0; g < at_line.size();) {
      const std::uint32_t line = states_[at_line[g]].line;
      Shown s{at_line[g]};
      s.begin = static_cast<std::uint32_t>(g);
      for (; g < at_line.size() && states_[at_line[g]].line == line; ++g) {
        const std::uint32_t i = at_line[g];
        if (s.ending == kNone && IsEnding(states_[i])) s.ending = i;
        if (s.locked == kNone && locked_[i]) s.locked = i;
      }
      s.end = static_cast<std::uint32_t>(g);
      shown.push_back(s);
    }
    return shown;
  }

  // Endings reached, soft-locks, and moves no state shows.
  void ReachFindings(const std::vector<Shown>& shown) {
    for (const Shown& s : shown) {
      result_.moves_reached.emplace(table_.id(states_[s.first].move));
      if (s.ending != kNone) ++result_.endings;
    }
    for (const Shown& s : shown) {
      if (s.ending != kNone) {
        Report(states_[s.ending].line, EntryField(1, FieldRole::kName), Severity::kNote, Check::kEndingReached,
               "this ending can be reached", Reproduction{tree_.get(), s.ending, -1, states_[s.ending].line});
      }
    }
    std::vector<std::uint32_t> first_locked;
    for (const Shown& s : shown) {
      if (s.locked == kNone) continue;
      result_.soft_locked.emplace(table_.id(states_[s.locked].move));
      first_locked.push_back(s.locked);
    }
    if (out_ != nullptr && !first_locked.empty()) {
      std::sort(failed_.begin(), failed_.end());
      // In a story no move ends, no part has a way out: that is the story's one fault.
      bool endings = false;
      table_.ForEachMove([&](MoveTable::Move move) {
        endings = endings || IsEnding(State{move.last + 1, move.first, 0, 0});
      });
      ReportLocks(
          ExploredGraph{
              table_, states_, event_tables_, *edges_by_state_, failed_, taken_, locked_, can_end_, *tree_, endings,
              [this](std::uint32_t node, int extra, std::uint32_t end_line) { return ShownAt(node, extra, end_line); }},
          first_locked, *out_);
    }
    std::vector<char> reached(table_.size() + 1, 0);
    for (const Shown& s : shown) reached[states_[s.first].line] = 1;
    std::vector<MoveTable::Move> shut;
    table_.ForEachMove([&](MoveTable::Move move) {
      const bool ending = IsEnding(State{move.last + 1, move.first, 0, 0});
      if (ending)
        (reached[move.last + 1] ? result_.endings_reached : result_.endings_never).emplace_back(table_.id(move.first));
      if (reached[move.last + 1] || out_ == nullptr) return;
      if (ending) {
        shut.push_back(move);
        return;
      }
      Report(move.last + 1, kIdField, Severity::kWarning, Check::kUnreachableMove,
             "move '" + DisplayExcerpt(table_.id(move.first)) + "' can never be shown" +
                 (result_.stopped ? " within the states explored" : ""),
             {}, result_.stopped);
    });
    if (!shut.empty()) ReportShutEndings(shut, reached);
  }

  // An ending no state shows, with what keeps it shut when the table says:
  // no way in at all, ways in only from moves never shown, or only through
  // alternates that need an event no entry records.
  void ReportShutEndings(const std::vector<MoveTable::Move>& shut, const std::vector<char>& reached) {
    struct Way {
      std::uint32_t from;  // the line of the record with the entry
      bool alternate;
      std::string_view key;
      bool unread = false;  // an entry past the tenth
      bool merged = false;  // in a record an LF without CR merged into the line
      bool hidden = false;  // in a record another with its id hides
    };
    std::unordered_map<std::string_view, std::vector<Way>> ways;
    for (const MoveTable::Move& m : shut) ways[table_.id(m.first)];
    std::unordered_set<std::string> recorded;  // keys some entry records
    table_.ForEachMove([&](MoveTable::Move move) {
      const std::string_view line = table_.line(move.last);
      const MoveRecord record(line);
      ForEachEntry(record, [&](const MenuEntry& e) {
        if (e.ghost || e.name.empty()) return;
        if (ClassifyEventCode(e.event).kind == EventCode::Kind::kRecords) recorded.emplace(EventKey(e.event));
        if (const auto it = ways.find(e.usual); it != ways.end()) it->second.push_back({move.last, false, {}});
        if (e.event != kNoEvent && e.alternate != e.usual) {
          if (const auto it = ways.find(e.alternate); it != ways.end()) {
            it->second.push_back({move.last, true, EventKey(e.event)});
          }
        }
      });
      for (const UnreadEntry& e : UnreadEntries(line, record)) {
        if (const auto it = ways.find(e.usual); it != ways.end()) it->second.push_back({move.last, false, {}, true});
      }
    });
    // Nor are the records another with the same id follows, which the reader never shows.
    for (std::uint32_t n = 0; n < table_.size(); ++n) {
      if (table_.line(n).empty() || table_.NextRecord(n) == MoveTable::kNone) continue;
      ForEachEntry(MoveRecord(table_.line(n)), [&](const MenuEntry& e) {
        if (e.ghost || e.name.empty()) return;
        if (const auto it = ways.find(e.usual); it != ways.end())
          it->second.push_back({n, false, {}, false, false, true});
      });
    }
    // The records an LF without CR runs into a line are no records, of any line.
    std::vector<std::uint32_t> lf_lines;
    for (std::uint32_t n = 0; n < table_.size(); ++n) {
      const std::string_view line = table_.line(n);
      if (line.find('\n') == std::string_view::npos) continue;
      lf_lines.push_back(n + 1);
      for (const std::string_view merged : MergedRecords(line)) {
        ForEachEntry(MoveRecord(merged), [&](const MenuEntry& e) {
          if (const auto it = ways.find(e.usual); it != ways.end()) it->second.push_back({n, false, {}, false, true});
        });
      }
    }
    const EditorLines editor = lf_lines.empty() ? EditorLines() : EditorLines(table_, std::move(lf_lines));
    for (const MoveTable::Move& m : shut) {
      const std::string id = DisplayExcerpt(table_.id(m.first));
      std::vector<Way>& in = ways[table_.id(m.first)];
      const bool only_unread = !in.empty() && std::all_of(in.begin(), in.end(), [](const Way& w) { return w.unread; });
      const bool only_hidden = !in.empty() && std::all_of(in.begin(), in.end(), [](const Way& w) { return w.hidden; });
      const auto merged = std::find_if(in.begin(), in.end(), [](const Way& w) { return w.merged; });
      const bool only_merged =
          merged != in.end() && std::all_of(in.begin(), in.end(), [](const Way& w) { return w.unread || w.merged; });
      const std::uint32_t merged_into = merged != in.end() ? merged->from + 1 : 0;
      std::erase_if(in, [](const Way& w) { return w.unread || w.merged || w.hidden; });
      std::string why;
      if (only_unread) {
        why = ": only entries past the tenth lead to it, which the reader never reads";
      } else if (only_hidden) {
        why = ": only a record that another with its id hides leads to it, which the reader never shows";
      } else if (only_merged) {
        why = ": only a record that an LF without CR runs into line " + LineText(editor, merged_into) +
              " leads to it, which the reader reads as part of that line";
      } else if (in.empty()) {
        why = ": no entry leads to it";
      } else if (std::all_of(in.begin(), in.end(), [&](const Way& w) { return !reached[w.from + 1]; })) {
        why = ": every entry that leads to it is in a move that is never shown";
      } else if (std::all_of(in.begin(), in.end(),
                             [&](const Way& w) { return w.alternate && !recorded.contains(std::string(w.key)); })) {
        why = ": it is only an alternate target, of entries whose event ('" + DisplayExcerpt(in.front().key) +
              "') no entry records";
      }
      Report(m.last + 1, kIdField, Severity::kWarning, Check::kEndingUnreached,
             "ending '" + id + "' is never reached" + (result_.stopped ? " within the states explored" : why), {},
             result_.stopped);
      for (const Way& w : in) {
        if (out_ != nullptr && in.size() <= 8) {
          out_->Relate(RelatedPlace{kMoveTablePath, w.from + 1, 1,
                                    std::string(w.alternate ? "an alternate target " : "a target ") + "in move '" +
                                        DisplayExcerpt(table_.id(w.from)) + "'"});
        }
      }
    }
  }

  // Which entries of the moves shown were taken, and by which target.
  void Coverage(const std::vector<Shown>& shown) {
    for (const Shown& s : shown) {
      const std::uint32_t line = states_[s.first].line;
      const std::uint32_t move = states_[s.first].move;
      const std::string_view id = table_.id(move);
      const std::uint32_t taken = taken_[move];
      ForEachEntry(MoveRecord(table_.line(line - 1)), [&](const MenuEntry& entry) {
        if (entry.name.empty()) return;
        ++result_.entries;
        const unsigned bits = taken >> (2 * entry.index()) & 3;
        if (bits != 0) ++result_.entries_taken;
        if (bits & 1) result_.targets_taken.emplace(std::string(id), entry.number, false);
        if (bits & 2) result_.targets_taken.emplace(std::string(id), entry.number, true);
        if (out_ == nullptr) return;
        const std::string what = "entry " + std::to_string(entry.number) + " ('" + DisplayExcerpt(entry.name) + "')";
        // Only a whole exploration proves why a target is never taken.
        const bool whole = !result_.stopped;
        // An alternate that is the usual target takes it too.
        if (!(bits & 1) && !(entry.alternate == entry.usual && (bits & 2))) {
          Report(line, entry.usual_field(), Severity::kWarning, Check::kNeverTaken,
                 "the usual target '" + DisplayExcerpt(entry.usual) + "' of " + what + " is never taken" +
                     (whole ? ": its event has always ended when this move is shown" : " within the states explored"),
                 {}, !whole);
        }
        if (!(bits & 2) && entry.event != kNoEvent && entry.alternate != entry.usual) {
          Report(line, entry.alternate_field(), Severity::kWarning, Check::kNeverTaken,
                 "the alternate target '" + DisplayExcerpt(entry.alternate) + "' of " + what + " is never taken" +
                     (whole ? ": its event has never ended when this move is shown" : " within the states explored"),
                 {}, !whole);
        }
        if (whole) RecordedAgain(s, line, entry, what);
      });
    }
  }

  // An entry that records an event every way to its move has ended already:
  // a way back that records it again, most often, which changes nothing.
  void RecordedAgain(const Shown& s, std::uint32_t line, const MenuEntry& entry, const std::string& what) {
    if (entry.ghost || ClassifyEventCode(entry.event).outcome() != EventTable::Outcome::kRecorded) return;
    for (std::uint32_t g = s.begin; g < s.end; ++g) {
      if (!event_tables_[states_[at_line_[g]].events].EventEnded(entry.event)) return;
    }
    std::string text = "event '" + DisplayExcerpt(EventKey(entry.event)) +
                       "' has ended on every way to this move, so recording it again here changes nothing";
    if (entry.alternate != entry.usual)
      text += ": " + what + " always leads to its alternate '" + DisplayExcerpt(entry.alternate) + "'";
    Report(line, entry.event_field(), Severity::kWarning, Check::kRecordedAgain, text);
  }

  // The event tables each move is shown with, in the order found.
  void EventStatesShown() {
    std::unordered_set<std::uint64_t> seen;  // (move, event table) pairs
    for (const State& s : states_) {
      if (s.line == 0 || !seen.insert(std::uint64_t{s.move} << 32 | s.events).second) continue;
      ExploreResult::EventStates& states = result_.shown_with[std::string(table_.id(s.move))];
      if (states.count++ >= ExploreResult::kShownEventStates) continue;
      std::vector<std::string>& ended = states.ended.emplace_back();
      for (const TDataParam& slot : event_tables_[s.events].data_param()) {
        if (!slot.code.empty()) ended.push_back(slot.code);
      }
    }
  }

  void Conclude() {
    result_.moves = table_.move_count();
    const std::vector<Shown> shown = ShownLines();
    ReachFindings(shown);
    Coverage(shown);
    if (options_.event_states) EventStatesShown();
  }

  const MoveTable& table_;
  int messages_ = 0;  // message boxes the last step showed
  HeadlessWindow window_{[this](std::string_view) { ++messages_; }};
  ExploredStory explored_;
  MoveEngine engine_;
  const ExploreOptions& options_;
  Findings* out_;
  ExploreResult result_;
  std::shared_ptr<ChoiceTree> tree_;  // the shortest choices to each state, by the state's number

  std::vector<std::uint32_t> taken_;  // per first record of a move, the targets taken
  std::vector<State> states_;
  FlatIndex state_index_;
  std::deque<EventTable> event_tables_;
  FlatIndex events_index_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
  std::optional<StateEdges> edges_by_state_;  // the same, looked up by state once exploring is done
  std::vector<char> can_end_, locked_;        // per state: an ending can be reached; none can, proven
  std::vector<FailedChoice> failed_;
  std::vector<std::uint32_t> beyond_;   // states with a transition to a state past the bound
  std::vector<std::uint32_t> at_line_;  // the states that show a record, by its line
  std::vector<std::int8_t> ending_;     // per line from 1: whether its record is an ending, or -1 not yet known
  std::vector<std::int8_t> startable_;  // per state: whether the player can start in it, or -1 not yet known
  std::unordered_set<std::uint64_t> full_seen_, stuck_seen_, same_seen_;
  std::set<std::tuple<std::uint32_t, int, std::string>> errors_seen_;
};

}  // namespace

ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Findings* out) {
  return Explorer(story, options, out).Run();
}

}  // namespace velmora
