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

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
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

struct State {
  std::uint32_t parent = kNoParent;
  std::uint8_t choice = 0;  // the position taken in the parent, from 0
  std::uint32_t line = 0;   // the last record of the move shown, from 1; 0 before any
  std::uint32_t memo = 0;
  std::vector<TDataMenu> menu;  // the live entries
  EventTable events;

  bool SameAs(const State& o) const {
    return line == o.line && memo == o.memo && menu == o.menu && events == o.events;
  }
};

std::uint64_t Key(std::uint32_t line, int k) { return std::uint64_t{line} << 8 | static_cast<std::uint64_t>(k); }

std::size_t Mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

std::size_t HashOf(const State& s) {
  std::hash<std::string_view> hs;
  std::size_t h = Mix(s.line, s.memo);
  for (const TDataMenu& e : s.menu) h = Mix(Mix(Mix(h, hs(e.name)), hs(e.move)), hs(e.event));
  for (const TDataParam& p : s.events.data_param()) h = Mix(h, hs(p.code) + p.state.size());
  return h;
}

std::string ShellQuoted(std::string_view s) {
  bool plain = !s.empty();
  for (const char c : s) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+").find(c) != std::string_view::npos);
  if (plain) return std::string(s);
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Explorer {
 public:
  Explorer(MemoryStory& story, const ExploreOptions& options, Diagnostics* out)
      : story_(story), counting_(story), engine_(window_, counting_), options_(options), out_(out) {
    const auto& lines = story_.lines();
    last_line_.reserve(lines.size());
    for (std::uint32_t i = 0; i < lines.size(); ++i) last_line_[FirstField(lines[i])] = i + 1;
  }

  ExploreResult Run() {
    Start();
    std::size_t next = 0;
    auto last_progress = std::chrono::steady_clock::now();
    for (; next < states_.size(); ++next) {
      if (states_.size() >= options_.max_states) {
        result_.stopped = true;
        break;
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
    expanded_ = next;
    result_.states = states_.size();
    Conclude();
    return std::move(result_);
  }

 private:
  std::uint32_t Intern(const std::string& memo) {
    return memos_.try_emplace(memo, static_cast<std::uint32_t>(memos_.size())).first->second;
  }

  // Adds `s` unless an equal state is known; returns the index of the state.
  std::uint32_t Add(State s) {
    const std::size_t h = HashOf(s);
    auto [first, last] = by_hash_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      if (states_[it->second].SameAs(s)) return it->second;
    }
    const auto index = static_cast<std::uint32_t>(states_.size());
    states_.push_back(std::move(s));
    by_hash_.emplace(h, index);
    return index;
  }

  State Capture(std::uint32_t line, std::uint32_t memo) {
    State s;
    s.line = counting_.applied > 0 ? line : 0;
    s.memo = window_.memo_set ? Intern(window_.memo) : memo;
    const auto count = static_cast<std::size_t>(engine_.menu_count());
    s.menu.assign(engine_.data_menu().begin(), engine_.data_menu().begin() + static_cast<std::ptrdiff_t>(count));
    s.events = engine_.data_param();
    return s;
  }

  void Start() {
    window_.memo = "Memo_desktop";
    const std::uint32_t initial = Intern(window_.memo);
    std::optional<std::string> error;
    try {
      engine_.Start();
    } catch (const Error& e) {
      error = ErrorBoxText(e.message());
    }
    const auto it = last_line_.find(kFirstMove);
    State s = Capture(it == last_line_.end() ? 0 : it->second, initial);
    Add(std::move(s));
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
    for (std::uint32_t i = index; states_[i].parent != kNoParent; i = states_[i].parent) path.push_back(states_[i].choice);
    return {path.rbegin(), path.rend()};
  }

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
    // Copies: states_ may grow while this state is expanded.
    const std::vector<TDataMenu> menu = states_[index].menu;
    const EventTable events = states_[index].events;
    const std::uint32_t line = states_[index].line;
    const std::uint32_t memo = states_[index].memo;
    MoveEngine::Menu full{};
    std::copy(menu.begin(), menu.end(), full.begin());
    for (int k = 0; k < static_cast<int>(menu.size()); ++k) {
      const TDataMenu& entry = menu[static_cast<std::size_t>(k)];
      if (entry.name.empty()) continue;
      ++result_.transitions;
      const bool alternate = events.EventEnded(entry.event);
      if (line != 0) taken_[Key(line, k)] |= alternate ? 2 : 1;

      engine_.Restore(full, static_cast<int>(menu.size()), events);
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
      const auto target = last_line_.find(entry.move);
      const bool found = counting_.applied > 0;
      State next = Capture(found ? target->second : line, memo);
      if (!found) next.line = line;
      next.parent = index;
      next.choice = static_cast<std::uint8_t>(k);
      const std::uint32_t to = Add(std::move(next));
      edges_.emplace_back(index, to);
      Findings(index, line, k, entry, error, found, to == index);
    }
  }

  void Findings(std::uint32_t index, std::uint32_t line, int k, const TDataMenu& entry,
                const std::optional<std::string>& error, bool found, bool unchanged) {
    const auto name_field = static_cast<std::uint32_t>(5 + 4 * k);
    const std::string what = "entry " + std::to_string(k + 1) + " ('" + DisplayText(entry.name) + "')";
    if (window_.messages > 0 && full_seen_.insert({line, k}).second) {
      Report(line, name_field + 2, Severity::kWarning, "full-event-reached",
             "taking " + what + " shows \"full event!!\"", Repro(index, k));
    }
    if (error) {
      if (errors_seen_.insert({line, k, *error}).second) {
        Report(line, name_field, Severity::kError, "choice-error",
               "taking " + what + " raises the error '" + DisplayText(*error) + "'", Repro(index, k));
      }
    } else if (!found) {
      if (stuck_seen_.insert({line, k}).second) {
        Report(line, name_field + 1, Severity::kWarning, "stuck-choice",
               "taking " + what + " changes nothing: no record has move id '" + DisplayText(entry.move) + "'",
               Repro(index, k));
      }
    } else if (unchanged && same_seen_.insert({line, k}).second) {
      Report(line, name_field + 1, Severity::kNote, "no-change",
             "taking " + what + " shows the same screen again", Repro(index, k));
    }
  }

  void Conclude() {
    const auto& lines = story_.lines();
    result_.moves = last_line_.size();

    // Which states can still reach an ending; states left unexpanded might.
    const std::size_t n = states_.size();
    std::vector<std::uint32_t> start(n + 1, 0), from(edges_.size());
    for (const auto& [a, b] : edges_) ++start[b + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : edges_) from[fill[b]++] = a;
    std::vector<char> can_end(n, 0);
    std::vector<std::uint32_t> queue;
    std::map<std::uint32_t, std::uint32_t> endings;
    for (std::uint32_t i = 0; i < n; ++i) {
      const bool ending = states_[i].line != 0 && states_[i].menu.empty();
      if (ending) endings.try_emplace(states_[i].line, i);
      if (ending || i >= expanded_) {
        can_end[i] = 1;
        queue.push_back(i);
      }
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t b = queue[q];
      for (std::uint32_t j = start[b]; j < start[b + 1]; ++j) {
        if (!can_end[from[j]]) {
          can_end[from[j]] = 1;
          queue.push_back(from[j]);
        }
      }
    }
    result_.endings = endings.size();

    std::map<std::uint32_t, std::uint32_t> first_by_line, locked_by_line;
    std::map<std::pair<std::uint32_t, int>, std::string> names;
    for (std::uint32_t i = 0; i < n; ++i) {
      const State& s = states_[i];
      if (s.line == 0) continue;
      first_by_line.try_emplace(s.line, i);
      if (!can_end[i]) locked_by_line.try_emplace(s.line, i);
      for (int k = 0; k < static_cast<int>(s.menu.size()); ++k) {
        if (!s.menu[static_cast<std::size_t>(k)].name.empty()) names.try_emplace({s.line, k}, s.menu[static_cast<std::size_t>(k)].name);
      }
    }
    for (const auto& [line, i] : first_by_line) {
      result_.moves_reached.emplace(FirstField(lines[line - 1]));
    }
    for (const auto& [line, i] : endings) {
      Report(line, 5, Severity::kNote, "ending-reached", "this ending can be reached", Repro(i));
    }
    for (const auto& [line, i] : locked_by_line) {
      Report(line, 0, Severity::kError, "soft-lock",
             "from here no ending can be reached, whatever the reader chooses", Repro(i));
    }
    for (const auto& [id, line] : last_line_) {
      if (out_ == nullptr) break;
      if (first_by_line.contains(line)) continue;
      Report(line, 1, Severity::kWarning, "unreachable-move",
             "move '" + DisplayText(FirstField(lines[line - 1])) + "' can never be shown" +
                 (result_.stopped ? " within the states explored" : ""),
             {});
    }
    result_.entries = names.size();
    for (const auto& [key, name] : names) {
      const auto& [line, k] = key;
      const auto found = taken_.find(Key(line, k));
      const int bits = found == taken_.end() ? 0 : found->second;
      const RecordFields fields(lines[line - 1]);
      const int b = 4 * k;
      const std::string id(FirstField(lines[line - 1]));
      if (bits != 0) ++result_.entries_taken;
      if (bits & 1) result_.targets_taken.emplace(id, k + 1, false);
      if (bits & 2) result_.targets_taken.emplace(id, k + 1, true);
      if (out_ == nullptr) continue;
      const std::string what = "entry " + std::to_string(k + 1) + " ('" + DisplayText(name) + "')";
      if (!(bits & 1)) {
        Report(line, static_cast<std::uint32_t>(b + 6), Severity::kWarning, "never-taken",
               "the usual target '" + DisplayText(fields.Field(b + 6)) + "' of " + what +
                   " is never taken: its event has always ended when this move is shown",
               {});
      }
      if (!(bits & 2) && fields.Field(b + 7) != "none" && fields.Field(b + 8) != fields.Field(b + 6)) {
        Report(line, static_cast<std::uint32_t>(b + 8), Severity::kWarning, "never-taken",
               "the alternate target '" + DisplayText(fields.Field(b + 8)) + "' of " + what +
                   " is never taken: its event has never ended when this move is shown",
               {});
      }
    }
  }

  MemoryStory& story_;
  ExploreWindow window_;
  CountingStory counting_;
  MoveEngine engine_;
  const ExploreOptions& options_;
  Diagnostics* out_;
  ExploreResult result_;

  std::unordered_map<std::string_view, std::uint32_t> last_line_;
  std::vector<State> states_;
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash_;
  std::unordered_map<std::string, std::uint32_t> memos_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
  std::size_t expanded_ = 0;
  // Per (record line, entry): 1 when its usual target was taken, 2 its alternate.
  std::unordered_map<std::uint64_t, int> taken_;
  std::set<std::pair<std::uint32_t, int>> full_seen_, stuck_seen_, same_seen_;
  std::set<std::tuple<std::uint32_t, int, std::string>> errors_seen_;
};

}  // namespace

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
  return Explorer(story, options, out).Run();
}

}  // namespace velmora
