#include "tools/analysis/soft_locks.h"

#include "display/display_text.h"
#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/choice_tree.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/listed_text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace velmora {
namespace {

constexpr std::uint32_t kNone = ExploredState::kNone;
// The parent of start-up's state.
constexpr std::uint32_t kStart = ChoiceTree::kStart;

std::string Quoted(std::string_view bytes) { return "'" + DisplayExcerpt(bytes) + "'"; }

// When the condition holds, as it reads after "reached".
std::string ConditionText(const Condition& c) {
  if (c.events.empty()) {
    return " in " + std::to_string(c.held) + " of the " + std::to_string(c.shown) + " states this move is shown in";
  }
  std::string told;
  for (const EventState& e : c.events) {
    told += (told.empty() ? " " : " and ") + std::string(e.ended ? "once" : "while") + " event " + Quoted(e.key) +
            (e.ended ? " has ended" : " has not ended");
  }
  return told;
}

// Where, on its own screen, a state's cause may be.
struct StateLeads {
  std::vector<Lead> firm;     // choices that fail, entries never read: a slip is there
  std::vector<Lead> untaken;  // targets this state does not take that no state at its move takes
  bool other = false;         // a target this state does not take, which another state takes
};

class Locks {
 public:
  Locks(const ExploredGraph& graph, Findings& out) : g_(graph), out_(out) {}

  void Run(const std::vector<std::uint32_t>& first_locked) {
    shown_.assign(g_.table.size(), 0);
    ends_.assign(g_.table.size(), 0);
    for (std::uint32_t s = 0; s < g_.states.size(); ++s) {
      if (g_.states[s].line == 0) continue;
      shown_[g_.states[s].move] = 1;
      ends_[g_.states[s].move] = ends_[g_.states[s].move] || g_.can_end[s];
    }
    std::vector<std::uint32_t> firm, untaken, any;
    for (std::uint32_t s = 0; s < g_.states.size(); ++s) {
      if (!g_.locked[s]) continue;
      const StateLeads& leads = leads_[s] = LeadsOf(s);
      if (!leads.firm.empty()) firm.push_back(s);
      if (!leads.untaken.empty()) untaken.push_back(s);
      if (!leads.firm.empty() || !leads.untaken.empty() || leads.other) any.push_back(s);
    }
    nearest_firm_ = Nearest(firm);
    nearest_untaken_ = Nearest(untaken);
    const std::vector<std::uint32_t> nearest_any = Nearest(any);
    closed_.assign(g_.states.size(), 0);
    for (std::uint32_t s = 0; s < g_.states.size(); ++s) closed_[s] = g_.locked[s] && nearest_any[s] == kNone;
    EntrancesFirst();
    const std::vector<std::vector<std::uint32_t>> shown = StatesAt(first_locked);
    for (std::size_t k = 0; k < first_locked.size(); ++k) Report(first_locked[k], shown[k]);
  }

 private:
  // Whether a way to `target` would have let the reader on: a move no record
  // has or none shows might; one shown, only when an ending can be reached from it.
  bool Helps(std::string_view target) const {
    const std::uint32_t first = g_.table.Find(target);
    return first == MoveTable::kNone || !shown_[first] || ends_[first];
  }

  // The choices of state `s` that show where its cause may be: those that
  // would have let the reader on, had they worked or been taken.
  StateLeads LeadsOf(std::uint32_t s) const {
    StateLeads leads;
    const ExploredState& st = g_.states[s];
    if (st.line == 0) return leads;
    const MoveRecord record(g_.table.line(st.line - 1));
    const auto failed =
        std::equal_range(g_.failed.begin(), g_.failed.end(), FailedChoice{s, 0, false},
                         [](const FailedChoice& a, const FailedChoice& b) { return a.state < b.state; });
    const std::uint32_t taken = g_.taken[st.move];
    ForEachEntry(record, [&](const MenuEntry& e) {
      // A ghost entry leads nowhere when it works either.
      if (e.ghost) return;
      const bool alternate = (st.alternates >> e.index() & 1) != 0;
      for (auto f = failed.first; f != failed.second; ++f) {
        if (f->choice != e.index() || !Helps(alternate ? e.alternate : e.usual)) continue;
        // A choice that raises an error is at its name; one stuck on a target, at that target.
        leads.firm.push_back({st.line, f->error ? e.name_field() : alternate ? e.alternate_field() : e.usual_field()});
      }
      if (e.name.empty() || e.event == kNoEvent || e.alternate == e.usual || !Helps(alternate ? e.usual : e.alternate))
        return;
      const unsigned other = alternate ? 1u : 2u;
      const Lead there{st.line, alternate ? e.usual_field() : e.alternate_field()};
      if ((taken >> (2 * e.index()) & other) == 0) {
        leads.untaken.push_back(there);
      } else {
        leads.other = true;
      }
    });
    if (record.count() == MoveRecord::kMaxFields) {
      for (const UnreadEntry& e : UnreadEntries(g_.table.line(st.line - 1), record)) {
        if (e.name.empty() || !Helps(e.usual)) continue;
        leads.firm.push_back({st.line, e.name_field});
        break;
      }
    }
    return leads;
  }

  // For each locked state, the nearest of `seeds` it can reach through
  // locked states, or kNone: one search backwards from all of them at once.
  std::vector<std::uint32_t> Nearest(const std::vector<std::uint32_t>& seeds) const {
    std::vector<std::uint32_t> nearest(g_.states.size(), kNone);
    std::vector<std::uint32_t> queue;
    for (const std::uint32_t s : seeds) {
      nearest[s] = s;
      queue.push_back(s);
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t b = queue[q];
      for (const std::uint32_t a : g_.states.from(b)) {
        if (!g_.locked[a] || nearest[a] != kNone) continue;
        nearest[a] = nearest[b];
        queue.push_back(a);
      }
    }
    return nearest;
  }

  // The states showing each line of `first_locked`, in the order found.
  std::vector<std::vector<std::uint32_t>> StatesAt(const std::vector<std::uint32_t>& first_locked) const {
    std::vector<std::uint32_t> group(g_.table.size() + 1, kNone);
    for (std::size_t k = 0; k < first_locked.size(); ++k) {
      group[g_.states[first_locked[k]].line] = static_cast<std::uint32_t>(k);
    }
    std::vector<std::vector<std::uint32_t>> shown(first_locked.size());
    for (std::uint32_t s = 0; s < g_.states.size(); ++s) {
      if (const std::uint32_t k = group[g_.states[s].line]; k != kNone) shown[k].push_back(s);
    }
    return shown;
  }

  bool Ended(std::uint32_t s, std::string_view key) const { return g_.states.Ended(s, key); }

  // The fewest event states that hold in every locked state of a move and
  // in none of the states from which an ending can be reached; nothing when
  // every state shown is locked.
  std::optional<Condition> ConditionOf(const std::vector<std::uint32_t>& shown) const {
    std::vector<std::uint32_t> held, free;
    for (const std::uint32_t s : shown) {
      if (g_.locked[s]) held.push_back(s);
      if (g_.can_end[s]) free.push_back(s);
    }
    if (free.empty()) return std::nullopt;
    std::set<std::string> keys;
    for (const std::uint32_t s : shown) {
      for (std::string& key : g_.states.EndedKeys(s)) keys.insert(std::move(key));
    }
    std::vector<EventState> common;
    for (const std::string& key : keys) {
      const bool ended = Ended(held.front(), key);
      if (std::all_of(held.begin(), held.end(), [&](std::uint32_t s) { return Ended(s, key) == ended; })) {
        common.push_back({key, ended});
      }
    }
    const auto separates = [&](const std::vector<EventState>& events) {
      return std::all_of(free.begin(), free.end(), [&](std::uint32_t s) {
        return std::any_of(events.begin(), events.end(),
                           [&](const EventState& e) { return Ended(s, e.key) != e.ended; });
      });
    };
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    if (!separates(common)) return Condition{{}, count(held.size()), count(held.size() + free.size())};
    for (std::size_t k = 0; k < common.size();) {
      std::vector<EventState> fewer = common;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(k));
      if (separates(fewer)) {
        common = std::move(fewer);
      } else {
        ++k;
      }
    }
    // What ended first reads first: "once 003 has ended and while 001 has not ended".
    std::stable_partition(common.begin(), common.end(), [](const EventState& e) { return e.ended; });
    return Condition{common, count(held.size()), count(held.size() + free.size())};
  }

  void Report(std::uint32_t s, const std::vector<std::uint32_t>& shown) {
    const ExploredState& st = g_.states[s];
    const std::vector<Lead> leads = LeadsFor(s);
    const std::optional<Condition> condition = ConditionOf(shown);
    out_.Add(kMoveTablePath, st.line, 0, Severity::kError, Check::kSoftLock,
             "from here no ending can be reached" + (condition ? ConditionText(*condition) : std::string()) +
                 ", whatever the reader chooses",
             g_.shown_at(s, -1, st.line));
    if (condition) out_.When(*condition);
    for (const Lead& lead : leads) out_.AddLead(lead);
  }

  // Where the cause of state `s` being held may be, nearest first.
  std::vector<Lead> LeadsFor(std::uint32_t s) {
    if (closed_[s]) return g_.endings ? std::vector<Lead>{NoWayOut(s)} : std::vector<Lead>{};
    std::vector<Lead> leads;
    if (const std::uint32_t f = nearest_firm_[s]; f != kNone) leads = leads_.at(f).firm;
    if (const std::uint32_t u = nearest_untaken_[s]; u != kNone) {
      const StateLeads& there = leads_.at(u);
      leads.insert(leads.end(), there.untaken.begin(), there.untaken.end());
    }
    // The screen where the reader was first held on the way here.
    std::uint32_t first = s;
    while (g_.states.parent(first) != kStart && g_.locked[g_.states.parent(first)])
      first = g_.states.parent(first);
    const std::uint32_t line = g_.states[first].line;
    if (line != g_.states[s].line && line != 0) leads.push_back({line, 0});
    // Held on entering from a screen that is not: the part it is in, by the way in found first.
    if (first == s && entrance_[s] != s && g_.states[entrance_[s]].line != g_.states[s].line) {
      leads.push_back({g_.states[entrance_[s]].line, 0});
    }
    // A way on into a part with no way out at all: that part's finding.
    if (g_.endings) {
      for (const std::uint32_t x : g_.states.to(s)) {
        if (!closed_[x]) continue;
        leads.push_back(NoWayOut(x));
        break;
      }
    }
    return leads;
  }

  // For each locked state, the first state (nearest to start-up) at which a
  // reader steps from a free screen into the held part that reaches it.
  void EntrancesFirst() {
    entrance_.assign(g_.states.size(), kNone);
    std::vector<std::uint32_t> queue;
    for (std::uint32_t e = 0; e < g_.states.size(); ++e) {
      const std::uint32_t p = g_.states.parent(e);
      if (!g_.locked[e] || entrance_[e] != kNone || (p != kStart && g_.locked[p])) continue;
      entrance_[e] = e;
      queue.assign(1, e);
      for (std::size_t q = 0; q < queue.size(); ++q) {
        for (const std::uint32_t b : g_.states.to(queue[q])) {
          if (!g_.locked[b] || entrance_[b] != kNone) continue;
          entrance_[b] = e;
          queue.push_back(b);
        }
      }
    }
  }

  // The finding for the part of the story with no way out that state `s` is
  // in, made the first time it is asked for: at the entry that leads into
  // it, or at start-up's screen when the reader is in it from the start.
  Lead NoWayOut(std::uint32_t s) {
    std::uint32_t t = s;
    while (g_.states.parent(t) != kStart && closed_[g_.states.parent(t)]) t = g_.states.parent(t);
    // The part is what t reaches; the same part entered elsewhere is told once.
    std::vector<std::uint32_t> part{t};
    std::vector<char> seen(g_.states.size(), 0);
    seen[t] = 1;
    for (std::size_t q = 0; q < part.size(); ++q) {
      for (const std::uint32_t b : g_.states.to(part[q])) {
        if (!seen[b]) {
          seen[b] = 1;
          part.push_back(b);
        }
      }
    }
    std::vector<std::uint32_t> key = part;
    std::sort(key.begin(), key.end());
    const auto known = parts_.find(key);
    if (known != parts_.end()) return known->second;

    std::set<std::uint32_t> moves;  // by first record, so in table order
    for (const std::uint32_t x : part) {
      if (g_.states[x].line != 0) moves.insert(g_.states[x].move);
    }
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> ids;
    for (auto m = moves.begin(); m != moves.end() && ids.size() < kNamed; ++m) ids.push_back(Quoted(g_.table.id(*m)));
    const std::string where = (moves.size() == 1 ? "from move " : "from moves ") + ListedText(ids, moves.size()) +
                              " no ending can be reached, whatever the reader chooses";
    const std::uint32_t p = g_.states.parent(t);
    Lead at{g_.states[t].line, 0};
    std::string text = "there is no way out from start-up: " + where;
    if (p != kStart && g_.states[p].line != 0) {
      const int number = g_.states.choice(t) + 1;
      at = {g_.states[p].line, EntryField(number, FieldRole::kName)};
      const MoveRecord record(g_.table.line(at.line - 1));
      text = WhileItsEvent(p, record, number) + "taking entry " + std::to_string(number) + " (" +
             Quoted(record.Field(static_cast<int>(at.field))) + ") leads where there is no way out: " + where;
    }
    out_.Add(kMoveTablePath, at.line, at.field, Severity::kError, Check::kNoWayOut, text,
             g_.shown_at(t, -1, g_.states[t].line));
    parts_.emplace(std::move(key), at);
    return at;
  }

  // For an entry whose event decides where it leads, in which state of the
  // event it leads where it did from state `s`: "once event '007' has ended, ".
  std::string WhileItsEvent(std::uint32_t s, const MoveRecord& record, int number) const {
    const std::string_view event = record.Field(static_cast<int>(EntryField(number, FieldRole::kEvent)));
    const std::string_view usual = record.Field(static_cast<int>(EntryField(number, FieldRole::kUsual)));
    const std::string_view alternate = record.Field(static_cast<int>(EntryField(number, FieldRole::kAlternate)));
    if (event == kNoEvent || alternate == usual) return {};
    const bool ended = (g_.states[s].alternates >> (number - 1) & 1) != 0;
    return (ended ? "once event " : "while event ") + Quoted(EventKey(event)) +
           (ended ? " has ended, " : " has not ended, ");
  }

  const ExploredGraph& g_;
  Findings& out_;
  std::unordered_map<std::uint32_t, StateLeads> leads_;  // per locked state
  std::vector<char> shown_, ends_;  // per move's first record: some state shows it; from one, an ending can be reached
  std::vector<std::uint32_t> nearest_firm_, nearest_untaken_;
  std::vector<char> closed_;
  std::vector<std::uint32_t> entrance_;               // per locked state: EntrancesFirst's
  std::map<std::vector<std::uint32_t>, Lead> parts_;  // each part with no way out, by its states, to its finding
};

}  // namespace

void ReportLocks(const ExploredGraph& graph, const std::vector<std::uint32_t>& first_locked, Findings& out) {
  Locks(graph, out).Run(first_locked);
}

}  // namespace velmora
