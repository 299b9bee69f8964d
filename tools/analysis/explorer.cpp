#include "tools/analysis/explorer.h"

#include "display/display_text.h"
#include "display/editor_text.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/headless_window.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/run_parts.h"
#include "engine/story_paths.h"
#include "tools/analysis/choice_tree.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/explored_story.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/resolved_story.h"
#include "tools/analysis/soft_locks.h"
#include "tools/analysis/state_set.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

using Word = ResolvedStory::Word;
constexpr std::uint32_t kNone = StateSet::kNone;

// States are played in batches of at most this many, in parts of kPart side
// by side; the budget is looked at between batches. Both are fixed, so that
// a run cut short stops at the same state at any number of threads.
constexpr std::uint32_t kBatch = 1u << 16;
constexpr std::uint32_t kPart = 512;
// What concluding holds per state besides the set: whether an ending can be
// reached from it, whether it is locked, whether it can reach a state never played.
constexpr std::size_t kConcludeBytes = 3;

void LowerTo(std::atomic<std::uint32_t>& at, std::uint32_t v) {
  std::uint32_t seen = at.load(std::memory_order_relaxed);
  while (v < seen && !at.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
  }
}

class Explorer final : public ExploredStates {
 public:
  Explorer(MemoryStory& story, const ExploreOptions& options, Findings* out)
      : table_(story.table()),
        model_(story),
        states_(model_.word_bytes(), MostStates(model_, options.budget)),
        explored_(story),
        engine_(window_, explored_),
        options_(options),
        out_(out),
        tree_(std::make_shared<ChoiceTree>(options.folder)),
        threads_(std::clamp(options.threads != 0 ? options.threads : std::thread::hardware_concurrency(), 1u,
                            kMaxThreads)),
        first_taken_(2 * model_.entries()),
        first_same_(2 * model_.entries()) {
    for (auto& a : first_taken_) a.store(kNone, std::memory_order_relaxed);
    for (auto& a : first_same_) a.store(kNone, std::memory_order_relaxed);
    if (out_ != nullptr) {
      out_->KeepTree(tree_);
      out_->SetPlayer(options.player);
    }
  }

  ExploreResult Run() {
    const auto now = [this] { return options_.clock ? options_.clock() : std::chrono::steady_clock::now(); };
    const auto began = now();
    result_.budget = options_.budget;
    if (model_.fits()) states_.Add({{StateSet::Candidate{model_.start(), kNone, 0}}}, 1);
    StartFindings();
    if (!model_.fits()) Stop(ExploreResult::Stop::kTooLarge);
    auto last_progress = began;
    while (expanded_ < states_.size()) {
      if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
        Stop(ExploreResult::Stop::kCancelled);
        result_.cancelled = true;
        return std::move(result_);
      }
      const auto at = expanded_ > 0 ? now() : began;
      if (expanded_ > 0) {
        if (at - began >= options_.budget.time) {
          Stop(ExploreResult::Stop::kTime);
          break;
        }
      }
      const std::uint32_t end = std::min<std::uint32_t>(expanded_ + kBatch, states_.size());
      // Each state played may lead to as many new states as it has entries.
      if (expanded_ > 0 && (Held() > options_.budget.memory ||
                            states_.room() < std::size_t{kMaxEntries} * (end - expanded_))) {
        Stop(ExploreResult::Stop::kMemory);
        break;
      }
      Play(expanded_, end);
      expanded_ = end;
      if (options_.progress && at - last_progress > std::chrono::milliseconds(500)) {
        std::fprintf(stderr, "\rexploring: %u states, %zu transitions", states_.size(), result_.transitions);
        last_progress = at;
      }
    }
    if (options_.progress) std::fprintf(stderr, "\r\033[K");
    result_.states = states_.size();
    if (out_ != nullptr) PlayedFindings();
    Conclude();
    return std::move(result_);
  }

  // What the findings of what holds a reader read of the states.
  std::size_t size() const override { return states_.size(); }
  ExploredState operator[](std::uint32_t s) const override {
    const std::uint32_t line = model_.line(states_.word(s));
    return ExploredState{line, line == 0 ? ExploredState::kNone : table_.MoveOf(line - 1).first,
                         model_.alternates(states_.word(s))};
  }
  bool Ended(std::uint32_t s, std::string_view code) const override { return model_.Ended(states_.word(s), code); }
  std::vector<std::string> EndedKeys(std::uint32_t s) const override { return model_.EndedKeys(states_.word(s)); }
  std::vector<std::uint32_t> to(std::uint32_t s) const override {
    std::vector<std::uint32_t> to;
    if (s >= expanded_) return to;
    const Word w = states_.word(s);
    const std::uint32_t line = model_.line(w);
    for (int k = 0; k < model_.entry_count(line); ++k) {
      if (!model_.takeable(line, k)) continue;
      if (const std::uint32_t t = states_.Find(model_.Take(w, k).to); t != kNone) to.push_back(t);
    }
    return to;
  }
  std::vector<std::uint32_t> from(std::uint32_t s) const override {
    std::vector<std::pair<std::uint32_t, int>> ways;
    WaysIn(s, [&](std::uint32_t p, int k) { ways.emplace_back(p, k); });
    std::sort(ways.begin(), ways.end());
    std::vector<std::uint32_t> from;
    from.reserve(ways.size());
    for (const auto& [p, k] : ways) from.push_back(p);
    return from;
  }
  std::uint32_t parent(std::uint32_t s) const override { return states_.parent(s); }
  int choice(std::uint32_t s) const override { return states_.choice(s); }

 private:
  // As many states as the budget's memory can hold, at their least.
  static std::size_t MostStates(const ResolvedStory& model, const ExploreBudget& budget) {
    return std::max<std::size_t>(kBatch * kMaxEntries + 1, budget.memory / (model.word_bytes() + 5 + kConcludeBytes));
  }

  // The memory the exploration holds, as it counts it against its budget.
  std::size_t Held() const {
    return states_.bytes() + 2 * first_taken_.size() * sizeof(std::atomic<std::uint32_t>) +
           std::size_t{states_.size()} * kConcludeBytes;
  }

  void Stop(ExploreResult::Stop why) {
    result_.stopped = true;
    result_.stop = why;
  }

  // Plays every entry of states [begin, end), and numbers the new states they lead to.
  void Play(std::uint32_t begin, std::uint32_t end) {
    const unsigned parts = (end - begin + kPart - 1) / kPart;
    found_.resize(parts);
    std::vector<std::size_t> transitions(parts, 0);
    RunParts(
        parts,
        [&](unsigned p) {
          std::vector<StateSet::Candidate>& found = found_[p];
          found.clear();
          // Every choice of the part first, then the states they lead to looked up together.
          std::vector<StateSet::Candidate> led;
          led.reserve(std::size_t{kPart} * 3);
          const std::uint32_t part_end = std::min(end, begin + (p + 1) * kPart);
          for (std::uint32_t s = begin + p * kPart; s < part_end; ++s) {
            const Word w = states_.word(s);
            const std::uint32_t line = model_.line(w);
            const int count = model_.entry_count(line);
            for (int k = 0; k < count; ++k) {
              if (!model_.takeable(line, k)) continue;
              const ResolvedStory::Taken t = model_.Take(w, k);
              const std::size_t at = 2 * model_.entry_number(line, k) + (model_.alternates(w) >> k & 1);
              if (first_taken_[at].load(std::memory_order_relaxed) > s) LowerTo(first_taken_[at], s);
              if (t.to == w && t.found && t.error == ResolvedStory::kNoText &&
                  first_same_[at].load(std::memory_order_relaxed) > s) {
                LowerTo(first_same_[at], s);
              }
              led.push_back({t.to, s, static_cast<std::uint8_t>(k)});
            }
          }
          transitions[p] = led.size();
          std::vector<Word> words(led.size());
          std::vector<std::uint32_t> numbers(led.size());
          for (std::size_t i = 0; i < led.size(); ++i) words[i] = led[i].word;
          states_.FindMany(words.data(), numbers.data(), words.size());
          for (std::size_t i = 0; i < led.size(); ++i) {
            if (numbers[i] == kNone) found.push_back(led[i]);
          }
        },
        threads_);
    for (const std::size_t n : transitions) result_.transitions += n;
    states_.Add(found_, threads_);
  }

  // The states that may lead to state `s`: calls candidate(w, k) for each
  // word w of a state whose entry k leads to `s` if there is such a state,
  // and stale(p, k) for each state p whose entry k does. Only states played count.
  template <typename Candidate, typename Stale>
  void WaysIn(std::uint32_t s, Candidate&& candidate, Stale&& stale) const {
    model_.ForEachWayIn(states_.word(s), [&](const ResolvedStory::WayIn& way) {
      if (way.exact) {
        candidate(model_.With(way.line, way.events, way.alternates), way.k);
        return;
      }
      const Word shown = model_.Shown(way.line, way.events);
      if (((model_.alternates(shown) >> way.k & 1) != 0) == way.alternate) candidate(shown, way.k);
      if (stale_.empty()) return;
      // A state whose menu was built before its last events were recorded.
      const Word key = model_.With(way.line, way.events, 0);
      for (auto it = std::lower_bound(stale_.begin(), stale_.end(), std::pair{key, std::uint32_t{0}});
           it != stale_.end() && it->first == key; ++it) {
        if (it->second < expanded_ && ((model_.alternates(states_.word(it->second)) >> way.k & 1) != 0) == way.alternate) {
          stale(it->second, way.k);
        }
      }
    });
  }

  // Calls visit(p, k) for each state p played whose entry k leads to state `s`.
  template <typename Visit>
  void WaysIn(std::uint32_t s, Visit&& visit) const {
    WaysIn(
        s,
        [&](Word w, int k) {
          if (const std::uint32_t p = states_.Find(w); p != kNone && p < expanded_) visit(p, k);
        },
        visit);
  }

  // Every state that can reach one of `seeds` by the choices of states played, as 1 in its place.
  std::vector<char> Reaching(std::vector<std::uint32_t> frontier) const {
    std::vector<char> reached(states_.size(), 0);
    std::erase_if(frontier, [&](std::uint32_t s) { return std::exchange(reached[s], 1) != 0; });
    while (!frontier.empty()) {
      const unsigned parts = static_cast<unsigned>((frontier.size() + kPart - 1) / kPart);
      std::vector<std::vector<std::uint32_t>> next(parts);
      RunParts(
          parts,
          [&](unsigned p) {
            const auto mark = [&](std::uint32_t from) {
              if (std::atomic_ref<char>(reached[from]).exchange(1, std::memory_order_relaxed) == 0) {
                next[p].push_back(from);
              }
            };
            // The ways in of the whole part first, then looked up together.
            std::vector<Word> words;
            const std::size_t end = std::min(frontier.size(), std::size_t{p + 1} * kPart);
            for (std::size_t i = std::size_t{p} * kPart; i < end; ++i) {
              WaysIn(
                  frontier[i], [&](Word w, int) { words.push_back(w); }, [&](std::uint32_t from, int) { mark(from); });
            }
            std::vector<std::uint32_t> numbers(words.size());
            states_.FindMany(words.data(), numbers.data(), words.size());
            for (const std::uint32_t from : numbers) {
              if (from != kNone && from < expanded_) mark(from);
            }
          },
          threads_);
      frontier.clear();
      for (const std::vector<std::uint32_t>& n : next) frontier.insert(frontier.end(), n.begin(), n.end());
    }
    return reached;
  }

  // The states whose menu was built with events other than those they hold,
  // by their record and events, for WaysIn: few stories have any.
  void FindStale() {
    const unsigned parts = (states_.size() + kPart - 1) / kPart;
    std::vector<std::vector<std::pair<Word, std::uint32_t>>> stale(parts);
    RunParts(
        parts,
        [&](unsigned p) {
          const std::uint32_t end = std::min(states_.size(), (p + 1) * kPart);
          for (std::uint32_t s = p * kPart; s < end; ++s) {
            const Word w = states_.word(s);
            if (model_.Shown(model_.line(w), w) != w) stale[p].emplace_back(model_.With(model_.line(w), w, 0), s);
          }
        },
        threads_);
    for (const auto& part : stale) stale_.insert(stale_.end(), part.begin(), part.end());
    std::sort(stale_.begin(), stale_.end());
  }

  void StartFindings() {
    const std::uint32_t line = model_.fits() ? model_.line(model_.start()) : 0;
    const Reproduction start{tree_.get(), model_.fits() ? Keep(0) : 0, -1, line};
    if (model_.start_error() != ResolvedStory::kNoText) {
      Report(line, 0, Severity::kError, Check::kStartError,
             "start-up raises the error '" + model_.text(model_.start_error()) + "'", start);
    } else if (line == 0) {
      Report(0, 0, Severity::kError, Check::kNoStart, "no record has move id '000', so start-up shows nothing", start);
    }
  }

  void Report(std::uint32_t line, std::uint32_t field, Severity severity, Check check, std::string_view text,
              Reproduction repro = {}, bool incomplete = false) {
    if (out_) out_->Add(kMoveTablePath, line, field, severity, check, text, repro, incomplete);
  }

  // The choice tree's node for state `s`, kept with the way to it.
  std::uint32_t Keep(std::uint32_t s) {
    if (const auto it = kept_.find(s); it != kept_.end()) return it->second;
    const std::uint32_t p = states_.parent(s);
    const std::uint32_t parent = p == kNone ? ChoiceTree::kStart : Keep(p);
    const std::uint32_t node = tree_->Add(parent, states_.choice(s), model_.line(states_.word(s)));
    kept_.emplace(s, node);
    return node;
  }

  // The state on the way from start-up to `s`, nearest it, that the player
  // can start in (--from, --events), or kNone for none but start-up: the
  // shortest way to show what happens at `s`.
  std::uint32_t ReplayStart(std::uint32_t s) {
    for (std::uint32_t i = s; i != kNone && i != 0; i = states_.parent(i)) {
      if (Startable(i)) return i;
    }
    return kNone;
  }

  // Whether starting in state `s`'s move, with the events its table holds,
  // puts the engine in that very state: proven by starting so, since a state
  // a move half applied before an error cannot be started in.
  bool Startable(std::uint32_t s) {
    if (const auto it = startable_.find(s); it != startable_.end()) return it->second;
    bool& known = startable_[s] = false;
    const Word w = states_.word(s);
    const std::uint32_t line = model_.line(w);
    if (line == 0) return false;
    StartState start;
    start.move.assign(table_.id(table_.MoveOf(line - 1).first));
    start.ended = model_.EndedKeys(w);
    if (!RoundTrips(start.move)) return false;
    for (const std::string& key : start.ended) {
      if (!RoundTrips(key)) return false;
    }
    engine_.Restore(MoveEngine::Menu{}, 0, EventTable());
    messages_ = 0;
    explored_.applied = 0;
    if (RunGuarded([&] { engine_.StartIn(start); }) || messages_ > 0 || explored_.applied == 0) return false;
    Word started = 0;
    std::uint16_t alternates = 0;
    for (int i = 0; i < engine_.menu_count(); ++i) {
      if (engine_.data_param().EventEnded(engine_.data_menu()[static_cast<std::size_t>(i)].event)) {
        alternates |= 1u << i;
      }
    }
    if (!model_.Pack(explored_.last_applied + 1, alternates, engine_.data_param(), started) || started != w) {
      return false;
    }
    tree_->KeepStart(Keep(s), start);
    known = true;
    return true;
  }

  // A reproduction that shows state `s`, and then position `extra` taken
  // there, from the nearest state the player can start in.
  Reproduction ShownAt(std::uint32_t s, int extra, std::uint32_t end_line) {
    const std::uint32_t node = Keep(s);
    const std::uint32_t from = out_ ? ReplayStart(s) : kNone;
    return Reproduction{tree_.get(), node, extra, end_line, from == kNone ? ChoiceTree::kStart : Keep(from)};
  }

  // The entry at position k (from 0) of the record at `line` (from 1).
  MenuEntry EntryAt(std::uint32_t line, int k) const {
    MenuEntry at;
    ForEachEntry(MoveRecord(table_.line(line - 1)), [&](const MenuEntry& e) {
      if (static_cast<int>(e.index()) == k) at = e;
    });
    return at;
  }

  // What playing showed on the way, each at the first state (in the order
  // found) whose choice shows it, in the order playing met them.
  void PlayedFindings() {
    enum Kind : std::uint8_t { kFull, kError, kStuck, kSame };
    struct Met {
      std::uint32_t state;
      std::uint8_t k;
      Kind kind;
      bool operator<(const Met& o) const { return std::tie(state, k, kind) < std::tie(o.state, o.k, o.kind); }
    };
    std::vector<Met> met;
    std::vector<char> seen_line(table_.size() + 1, 0);
    for (std::uint32_t s = 0; s < expanded_; ++s) {
      const std::uint32_t line = model_.line(states_.word(s));
      if (std::exchange(seen_line[line], 1) != 0) continue;
      for (int k = 0; k < model_.entry_count(line); ++k) {
        if (!model_.takeable(line, k)) continue;
        for (std::size_t alternate = 0; alternate < 2; ++alternate) {
          const std::size_t at = 2 * model_.entry_number(line, k) + alternate;
          const auto u8 = static_cast<std::uint8_t>(k);
          if (const std::uint32_t first = first_taken_[at].load(); first != kNone) {
            const ResolvedStory::Taken t = model_.Take(states_.word(first), k);
            if (t.full) met.push_back({first, u8, kFull});
            if (t.error != ResolvedStory::kNoText) {
              met.push_back({first, u8, kError});
            } else if (!t.found) {
              met.push_back({first, u8, kStuck});
            }
          }
          if (const std::uint32_t same = first_same_[at].load(); same != kNone) met.push_back({same, u8, kSame});
        }
      }
    }
    std::sort(met.begin(), met.end());
    std::set<std::uint64_t> full_seen, stuck_seen, same_seen;
    std::set<std::tuple<std::uint32_t, int, std::uint32_t>> errors_seen;
    for (const Met& m : met) {
      const Word w = states_.word(m.state);
      const std::uint32_t line = model_.line(w);
      const int number = m.k + 1;
      const MenuEntry entry = EntryAt(line, m.k);
      const bool alternate = (model_.alternates(w) >> m.k & 1) != 0;
      const ResolvedStory::Taken t = model_.Take(w, m.k);
      const std::uint64_t key = std::uint64_t{line} << 8 | m.k;
      const std::string what = "entry " + std::to_string(number) + " ('" + DisplayExcerpt(entry.name) + "')";
      const auto here = [&] { return ShownAt(m.state, m.k, model_.line(t.to)); };
      switch (m.kind) {
        case kFull:
          if (full_seen.insert(key).second) {
            Report(line, EntryField(number, FieldRole::kEvent), Severity::kWarning, Check::kFullEventReached,
                   "taking " + what + " shows \"full event!!\"", here());
          }
          break;
        case kError:
          if (errors_seen.insert({line, m.k, t.error}).second) {
            Report(line, EntryField(number, FieldRole::kName), Severity::kError, Check::kChoiceError,
                   "taking " + what + " raises the error '" + model_.text(t.error) + "'", here());
          }
          break;
        case kStuck:
          if (stuck_seen.insert(key | (alternate ? 0x80 : 0)).second) {
            // At the target the entry took: its alternate once its event has ended.
            Report(line, EntryField(number, alternate ? FieldRole::kAlternate : FieldRole::kUsual), Severity::kWarning,
                   Check::kStuckChoice,
                   "taking " + what + " changes nothing: no record has move id '" +
                       DisplayExcerpt(alternate ? entry.alternate : entry.usual) + "'",
                   here());
          }
          break;
        case kSame:
          // A note that needs no replay: the entry shows the screen it was taken from.
          if (same_seen.insert(key).second) {
            Report(line, EntryField(number, FieldRole::kUsual), Severity::kNote, Check::kNoChange,
                   "taking " + what + " shows the same screen again");
          }
          break;
      }
    }
  }

  // Whether the record at `line` (from 1) has no entries: an ending.
  bool IsEnding(std::uint32_t line) {
    if (line == 0) return false;
    if (ending_.empty()) ending_.assign(table_.size() + 1, -1);
    std::int8_t& known = ending_[line];
    if (known < 0) known = velmora::IsEnding(MoveRecord(table_.line(line - 1)));
    return known != 0;
  }

  // What the states showing one line have in common.
  struct Shown {
    std::uint32_t first;  // the first state showing the line
    std::uint32_t ending = kNone;
    std::uint32_t locked = kNone;
  };

  // Every line some state shows, in line order. A state is locked when no
  // ending can be reached from it, and that is proven only when no state it
  // can reach was left unplayed.
  std::vector<Shown> ShownLines() {
    FindStale();
    std::vector<std::uint32_t> endings;
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
      if (IsEnding(model_.line(states_.word(s)))) endings.push_back(s);
    }
    can_end_ = Reaching(std::move(endings));
    std::vector<std::uint32_t> unplayed;
    for (std::uint32_t s = expanded_; s < states_.size(); ++s) unplayed.push_back(s);
    const std::vector<char> unknown = Reaching(std::move(unplayed));
    locked_.assign(states_.size(), 0);
    for (std::uint32_t s = 0; s < states_.size(); ++s) locked_[s] = !can_end_[s] && !unknown[s];
    std::vector<std::uint32_t> first(table_.size() + 1, kNone), locked(table_.size() + 1, kNone);
    ended_everywhere_.assign(table_.size() + 1, 0xFFFF);
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
      const Word w = states_.word(s);
      const std::uint32_t line = model_.line(w);
      if (line == 0) continue;
      if (first[line] == kNone) first[line] = s;
      if (locked_[s] && locked[line] == kNone) locked[line] = s;
      ended_everywhere_[line] &= model_.alternates(model_.Shown(line, w));
    }
    std::vector<Shown> shown;
    for (std::uint32_t line = 1; line <= table_.size(); ++line) {
      if (first[line] == kNone) continue;
      shown.push_back(Shown{first[line], IsEnding(line) ? first[line] : kNone, locked[line]});
    }
    return shown;
  }

  // The choices of the locked states that fail, for what holds a reader.
  std::vector<FailedChoice> FailedChoices() const {
    std::vector<FailedChoice> failed;
    for (std::uint32_t s = 0; s < expanded_; ++s) {
      if (!locked_[s]) continue;
      const Word w = states_.word(s);
      const std::uint32_t line = model_.line(w);
      for (int k = 0; k < model_.entry_count(line); ++k) {
        if (!model_.takeable(line, k)) continue;
        const ResolvedStory::Taken t = model_.Take(w, k);
        if (t.error != ResolvedStory::kNoText || !t.found) {
          failed.push_back(FailedChoice{s, static_cast<std::uint8_t>(k), t.error != ResolvedStory::kNoText});
        }
      }
    }
    return failed;
  }

  // Per move's first record, the targets of its entries some state played took.
  void CountTaken() {
    taken_.assign(table_.size(), 0);
    std::vector<char> seen_line(table_.size() + 1, 0);
    for (std::uint32_t s = 0; s < expanded_; ++s) {
      const std::uint32_t line = model_.line(states_.word(s));
      if (line == 0 || std::exchange(seen_line[line], 1) != 0) continue;
      std::uint32_t& bits = taken_[table_.MoveOf(line - 1).first];
      for (int k = 0; k < model_.entry_count(line); ++k) {
        if (!model_.takeable(line, k)) continue;
        const std::size_t at = 2 * model_.entry_number(line, k);
        if (first_taken_[at].load() != kNone) bits |= 1u << (2 * k);
        if (first_taken_[at + 1].load() != kNone) bits |= 2u << (2 * k);
      }
    }
  }

  // Endings reached, soft-locks, and moves no state shows.
  void ReachFindings(const std::vector<Shown>& shown) {
    for (const Shown& s : shown) {
      result_.moves_reached.emplace(table_.id((*this)[s.first].move));
      if (s.ending != kNone) ++result_.endings;
    }
    for (const Shown& s : shown) {
      if (s.ending != kNone) {
        const std::uint32_t line = model_.line(states_.word(s.ending));
        // Reaching an ending is about the way there: always from start-up.
        Report(line, EntryField(1, FieldRole::kName), Severity::kNote, Check::kEndingReached, "this ending can be reached",
               Reproduction{tree_.get(), Keep(s.ending), -1, line});
      }
    }
    std::vector<std::uint32_t> first_locked;
    for (const Shown& s : shown) {
      if (s.locked == kNone) continue;
      result_.soft_locked.emplace(table_.id((*this)[s.locked].move));
      first_locked.push_back(s.locked);
    }
    if (out_ != nullptr && !first_locked.empty()) {
      const std::vector<FailedChoice> failed = FailedChoices();
      // In a story no move ends, no part has a way out: that is the story's one fault.
      bool endings = false;
      table_.ForEachMove([&](MoveTable::Move move) { endings = endings || IsEnding(move.last + 1); });
      ReportLocks(ExploredGraph{table_, *this, failed, taken_, locked_, can_end_, endings,
                                [this](std::uint32_t node, int extra, std::uint32_t end_line) {
                                  return ShownAt(node, extra, end_line);
                                }},
                  first_locked, *out_);
    }
    std::vector<char> reached(table_.size() + 1, 0);
    for (const Shown& s : shown) reached[model_.line(states_.word(s.first))] = 1;
    std::vector<MoveTable::Move> shut;
    table_.ForEachMove([&](MoveTable::Move move) {
      const bool ending = IsEnding(move.last + 1);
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
      const std::uint32_t line = model_.line(states_.word(s.first));
      const std::uint32_t move = table_.MoveOf(line - 1).first;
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
        if (whole) RecordedAgain(line, entry, what);
      });
    }
  }

  // An entry that records an event every way to its move has ended already:
  // a way back that records it again, most often, which changes nothing.
  void RecordedAgain(std::uint32_t line, const MenuEntry& entry, const std::string& what) {
    if (entry.ghost || ClassifyEventCode(entry.event).outcome() != EventTable::Outcome::kRecorded) return;
    if ((ended_everywhere_[line] >> entry.index() & 1) == 0) return;
    std::string text = "event '" + DisplayExcerpt(EventKey(entry.event)) +
                       "' has ended on every way to this move, so recording it again here changes nothing";
    if (entry.alternate != entry.usual)
      text += ": " + what + " always leads to its alternate '" + DisplayExcerpt(entry.alternate) + "'";
    Report(line, entry.event_field(), Severity::kWarning, Check::kRecordedAgain, text);
  }

  // Whether no state before `s` shows its move with its events.
  bool FirstWithEvents(std::uint32_t s) const {
    const Word w = states_.word(s);
    const std::string_view id = table_.id(model_.line(w) - 1);
    for (std::uint32_t n = table_.Find(id); n != MoveTable::kNone; n = table_.NextRecord(n)) {
      if (states_.Find(model_.Shown(n + 1, w)) < s) return false;
      const Word key = model_.With(n + 1, w, 0);
      const auto it = std::lower_bound(stale_.begin(), stale_.end(), std::pair{key, std::uint32_t{0}});
      if (it != stale_.end() && it->first == key && it->second < s) return false;
    }
    return true;
  }

  // The event tables each move is shown with, in the order found.
  void EventStatesShown() {
    std::vector<char> first(states_.size(), 0);
    RunParts(
        (states_.size() + kPart - 1) / kPart,
        [&](unsigned p) {
          const std::uint32_t end = std::min(states_.size(), (p + 1) * kPart);
          for (std::uint32_t s = p * kPart; s < end; ++s) {
            first[s] = model_.line(states_.word(s)) != 0 && FirstWithEvents(s);
          }
        },
        threads_);
    for (std::uint32_t s = 0; s < states_.size(); ++s) {
      if (!first[s]) continue;
      const Word w = states_.word(s);
      const std::uint32_t line = model_.line(w);
      ExploreResult::EventStates& states = result_.shown_with[std::string(table_.id(table_.MoveOf(line - 1).first))];
      if (states.count++ >= ExploreResult::kShownEventStates) continue;
      states.ended.push_back(model_.EndedKeys(w));
    }
  }

  void Conclude() {
    result_.moves = table_.move_count();
    CountTaken();
    const std::vector<Shown> shown = ShownLines();
    ReachFindings(shown);
    Coverage(shown);
    if (options_.event_states) EventStatesShown();
  }

  const MoveTable& table_;
  ResolvedStory model_;
  StateSet states_;
  std::uint32_t expanded_ = 0;  // states [0, expanded_) were played
  int messages_ = 0;            // message boxes the last step showed
  HeadlessWindow window_{[this](std::string_view) { ++messages_; }};
  ExploredStory explored_;
  MoveEngine engine_;
  const ExploreOptions& options_;
  Findings* out_;
  ExploreResult result_;
  std::shared_ptr<ChoiceTree> tree_;  // the shortest choices to the states findings name
  std::unordered_map<std::uint32_t, std::uint32_t> kept_;  // state to its node in tree_
  unsigned threads_;

  std::vector<std::vector<StateSet::Candidate>> found_;  // per part of a batch, the states it led to that were not known
  // Per entry and alternate bit (ResolvedStory::entry_number, twice): the
  // first state that took it, and the first where it showed the same screen again.
  std::vector<std::atomic<std::uint32_t>> first_taken_, first_same_;
  std::vector<std::pair<Word, std::uint32_t>> stale_;  // FindStale's
  std::vector<std::uint32_t> taken_;                   // per first record of a move, the targets taken
  std::vector<char> can_end_, locked_;                 // per state: an ending can be reached; none can, proven
  std::vector<std::uint16_t> ended_everywhere_;        // per line: the entries whose event has ended in every state showing it
  std::vector<std::int8_t> ending_;  // per line from 1: whether its record is an ending, or -1 not yet known
  std::unordered_map<std::uint32_t, bool> startable_;  // per state: whether the player can start in it
};

}  // namespace

ExploreResult Explore(MemoryStory& story, const ExploreOptions& options, Findings* out) {
  return Explorer(story, options, out).Run();
}

}  // namespace velmora
