/*
 * Turns a story's move table into a graph of moves and entries, decides which part of it is drawn,
 * and words the labels, tooltips and notes for it. The constructor does the work in a fixed order:
 * number the moves, link them both ways, choose the drawn ones, hold their count to the bounds,
 * then mark reachability and boxes. ForEachEdgeOf is the one source of edges, for linking,
 * counting and EdgesOf alike. The walks use dense move numbers, while an edge's `to` is a record's
 * line, so Dense stands between the two. An exploration, when there was one, refines what the
 * static links say.
 */
#include "tools/map/map_plan.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "display/visible_text.h"
#include "engine/conversion_error.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/explorer.h"
#include "tools/analysis/id_suggestion.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace velmora {
namespace {

// A numeric code that neither records nor finds the table full ends as kTests, kNothing included:
// such an entry only asks whether the event has ended.
EntryCode CodeOf(std::string_view event) {
  const EventCode code = ClassifyEventCode(event);
  if (code.kind == EventCode::Kind::kNone) return EntryCode::kNone;
  if (!code.is_number) return EntryCode::kNotNumber;
  switch (code.outcome()) {
    case EventTable::Outcome::kRecorded:
      return EntryCode::kRecords;
    case EventTable::Outcome::kFull:
      return EntryCode::kFull;
    case EventTable::Outcome::kNothing:
      break;
  }
  return EntryCode::kTests;
}

// The box of moves with the same id prefix: the id without its trailing
// digits, or for an id of digits only, without its last two (so 100 to 199).
std::string_view PrefixOf(std::string_view id) {
  // "ch2_015" gives "ch2_", "1502" gives "15", and "42" gives an empty prefix, which GroupByPrefix
  // leaves without a box. The cast in the loop matters because isdigit is undefined for a negative
  // char, and ids may hold bytes above 0x7F.
  std::size_t end = id.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(id[end - 1]))) --end;
  if (end == 0) return id.size() > 2 ? id.substr(0, id.size() - 2) : std::string_view();
  return id.substr(0, end);
}

}  // namespace

// Decoding comes first and cutting last, so `max` applies to the text as shown and the cut cannot
// fall inside a two-byte CP932 character.
std::string Prose(std::string_view cp932, std::size_t max) { return Shorten(PictureControls(DisplayText(cp932)), max); }

// An empty id gets words of its own, since nothing of it would show in a label.
std::string IdText(std::string_view id) { return id.empty() ? "(empty id)" : VisibleText(id); }

std::string_view LegendText(Mark mark) {
  switch (mark) {
    case Mark::kMove: return "move";
    case Mark::kStart: return "the first move";
    case Mark::kEnding: return "ending";
    case Mark::kSoftLocked: return "no ending can be reached from here";
    case Mark::kUnlinked: return "no link leads here";
    case Mark::kUnreached: return "no reader gets here";
    case Mark::kMissing: return "id with no record";
    case Mark::kEntry: return "entry";
    // The literal is split after the sign because a hex escape takes every hex digit that follows
    // it: "\x95001" would be read as one escape. The "abc" below is split off for the same reason.
    case Mark::kRecords: return "\xE2\x8A\x95" "001: taking it records event 001";  // ⊕
    case Mark::kAlternate: return "after 001: where it leads once event 001 has ended";
    case Mark::kDead: return "after 001 (never recorded): no entry records 001";
    case Mark::kGhosts: return "last \xC3\x97N (no mend): ghost entries, an error when taken";  // ×
    case Mark::kNotNumber: return "\xE2\x9C\x95" "abc: the event is no number, an error when taken";  // ✕
    case Mark::kUntaken: return "no reader takes it";
  }
  return "";
}

// what() stays general; the counts travel as fields, from which the catcher words its message.
MapTooLarge::MapTooLarge(std::size_t nodes, std::size_t edges, bool part)
    : MapError("the map is too large"), nodes_(nodes), edges_(edges), part_(part) {}

// The analysis, its story and its table are held by reference, so they must outlive the plan; the
// options are copied. The members are initialised in declaration order, and table_ is read through
// story_, so story_ has to stay declared before it.
MapPlan::MapPlan(const Analysis& analysis, const MapOptions& options)
    : analysis_(analysis),
      story_(analysis.story()),
      table_(story_.table()),
      explored_(analysis.explored()),
      options_(options) {
  // A whole map has at least one node per move, so the table's count alone can refuse it before
  // anything is indexed; the 0 says that the edges were not counted. With --from the part may be
  // small, so it has to be chosen and counted first. A bound of 0 is no bound.
  if (!options_.from && options_.max_nodes > 0 && table_.move_count() > options_.max_nodes) {
    throw MapTooLarge(table_.move_count(), 0, false);
  }
  // Each step needs the one before: links are stored as dense numbers, --from walks the links, and
  // counting asks which moves are drawn.
  IndexMoves();
  LinkMoves();
  ChooseDrawn();
  CountDrawn();
  // Missing targets are nodes too, so 500 moves with one missing target pass the first test under
  // a bound of 500 and are refused here with 501.
  const bool over = (options_.max_nodes > 0 && nodes_ > options_.max_nodes) ||
                    (options_.max_edges > 0 && edges_ > options_.max_edges);
  if (over) throw MapTooLarge(nodes_, edges_, options_.from.has_value());
  // When the table has no first move, Dense passes kNone on and Reach skips it, so no move counts
  // as linked.
  linked_ = Reach({Dense(table_.Find(kFirstMove))}, out_start_, out_);
  std::vector<std::uint32_t> endings;
  for (std::uint32_t d = 0; d < moves_.size(); ++d) {
    if (ending_[d]) endings.push_back(d);
  }
  // One walk backwards from all endings together marks each move that has a path of live links to
  // some ending.
  can_end_ = Reach(endings, in_start_, in_);
  // -1 stays for moves that are not drawn and for those whose group has only one member.
  cluster_.assign(moves_.size(), -1);
  if (options_.cluster == MapOptions::Cluster::kChapter) GroupByEndings(explored_ ? ReachedOnly(endings) : endings);
  if (options_.cluster == MapOptions::Cluster::kPrefix) GroupByPrefix();
}

void MapPlan::IndexMoves() {
  dense_.assign(table_.size(), kNone);
  table_.ForEachMove([&](MoveTable::Move move) {
    dense_[move.first] = static_cast<std::uint32_t>(moves_.size());
    moves_.push_back(move.first);
  });
}

// Calls visit(edge) for each edge of the move whose first record is `first`.
template <typename Visit>
void MapPlan::ForEachEdgeOf(std::uint32_t first, Visit visit) const {
  // Entries are read from the move's last record, while `first` stays its identity. Ghosts are
  // gathered in these two variables and become one edge after the loop: named ghosts 8, 9 and 10
  // give entry 8 with a count of 3.
  int ghosts = 0;
  int first_ghost = 0;
  ForEachEntry(MoveRecord(table_.line(table_.MoveAt(first).last)), [&](const MenuEntry& e) {
    if (e.ghost) {
      // The ghosts of an empty line have empty names, and no reader can take those.
      if (!e.name.empty() && ghosts++ == 0) first_ghost = e.number;
      return;
    }
    MapEdge usual;
    usual.code = CodeOf(e.event);
    usual.entry = e.number;
    usual.name = e.name;
    usual.event = e.event;
    usual.target = e.usual;
    usual.to = table_.Find(e.usual);
    // A full event table does not stop the reader, so kFull stays live; an empty name, an event
    // that is no number or a target without a record does.
    usual.live = !e.name.empty() && usual.code != EntryCode::kNotNumber && usual.to != kNone;
    visit(usual);
    // An alternate edge needs an event that can be tested, and a target of its own; with the same
    // target it would only repeat the usual edge.
    if ((usual.code == EntryCode::kRecords || usual.code == EntryCode::kTests) && e.alternate != e.usual) {
      MapEdge alternate = usual;
      alternate.kind = EdgeKind::kAlternate;
      alternate.target = e.alternate;
      alternate.to = table_.Find(e.alternate);
      // The copied edge has its target and both flags set anew, since the usual edge may be live
      // where the alternate is dead, or the other way round.
      alternate.dead = !analysis_.EventRecorded(EventKey(e.event));
      alternate.live = !e.name.empty() && !alternate.dead && alternate.to != kNone;
      visit(alternate);
    }
  });
  // The ghosts' edge loops back to its own move and keeps live false, so LinkMoves leaves it out
  // of the walks.
  if (ghosts > 0) {
    MapEdge loop;
    loop.kind = EdgeKind::kGhosts;
    loop.entry = first_ghost;
    loop.ghosts = ghosts;
    loop.name = kMissingField;
    loop.event = kMissingField;
    loop.target = table_.id(first);
    loop.to = first;
    visit(loop);
  }
}

// The moves' links as lists both ways, and which moves are endings.
void MapPlan::LinkMoves() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  ending_.assign(moves_.size(), 0);
  for (std::uint32_t d = 0; d < moves_.size(); ++d) {
    ForEachEdgeOf(moves_[d], [&](const MapEdge& e) {
      // Two entries that lead to the same move give two links. The walks are not changed by that,
      // but outside_ counts both.
      if (e.live) links.emplace_back(d, Dense(e.to));
    });
    const MoveRecord record(table_.line(table_.MoveAt(moves_[d]).last));
    ending_[d] = IsEnding(record);
  }
  // Packs the links so that move i's neighbours are to[start[i]] up to, but not including,
  // to[start[i + 1]]. Counts go one slot ahead, and the running sum turns them into offsets. For
  // three moves with links 0-1, 0-2 and 2-1, the forward lists are start {0,2,2,3} and to {1,2,1};
  // the reverse ones are {0,0,2,3} and {0,2,0}.
  const auto fill = [&](std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& to, bool reverse) {
    start.assign(moves_.size() + 1, 0);
    for (const auto& [a, b] : links) ++start[(reverse ? b : a) + 1];
    for (std::size_t i = 0; i < moves_.size(); ++i) start[i + 1] += start[i];
    to.resize(links.size());
    // The write positions are a copy, because `start` must keep the offsets that readers of the
    // lists use.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const auto& [a, b] : links) to[next[reverse ? b : a]++] = reverse ? a : b;
  };
  fill(out_start_, out_, false);
  fill(in_start_, in_, true);
}

// The moves `from` reaches along the lists `start`/`to`, itself included.
std::vector<char> MapPlan::Reach(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& start,
                                 const std::vector<std::uint32_t>& to) const {
  // A breadth-first walk in which a move is flagged before it is queued, so it is queued once at
  // most and cycles end.
  std::vector<char> reached(moves_.size(), 0);
  std::vector<std::uint32_t> queue;
  for (const std::uint32_t d : from) {
    if (d != kNone && !reached[d]) {
      reached[d] = 1;
      queue.push_back(d);
    }
  }
  // The queue grows while it is walked, so it is read by index; push_back could invalidate an
  // iterator.
  for (std::size_t q = 0; q < queue.size(); ++q) {
    for (std::uint32_t j = start[queue[q]]; j < start[queue[q] + 1]; ++j) {
      if (!reached[to[j]]) {
        reached[to[j]] = 1;
        queue.push_back(to[j]);
      }
    }
  }
  return reached;
}

// The exact bytes win. Only when no id has them is the text compared with the ids as they read,
// and then two ids that read alike are an error rather than a silent choice of the first.
std::uint32_t MapPlan::FindFrom(const std::string& text) const {
  if (const std::uint32_t first = table_.Find(text); first != kNone) return Dense(first);
  std::vector<std::uint32_t> found;
  for (std::uint32_t d = 0; d < moves_.size(); ++d) {
    const std::string_view id = table_.id(moves_[d]);
    if (DisplayText(id) == text || VisibleText(id) == text) found.push_back(d);
  }
  if (found.size() == 1) return found.front();
  if (found.empty()) throw MapError("--from: no move has the id '" + text + "'");
  throw MapError("--from: " + std::to_string(found.size()) + " moves have ids that read '" + text + "'");
}

// The whole story, or the moves within --depth links of --from either way.
void MapPlan::ChooseDrawn() {
  drawn_flag_.assign(moves_.size(), 0);
  if (!options_.from) {
    drawn_.resize(moves_.size());
    for (std::uint32_t d = 0; d < moves_.size(); ++d) drawn_[d] = d;
    std::fill(drawn_flag_.begin(), drawn_flag_.end(), 1);
    return;
  }
  // `depth` holds the distance in links and also serves as the visited mark, with kNone for moves
  // not met yet.
  std::vector<std::uint32_t> depth(moves_.size(), kNone);
  const std::uint32_t from = FindFrom(*options_.from);
  depth[from] = 0;
  std::vector<std::uint32_t> queue = {from};
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::uint32_t d = queue[q];
    // A move at the limit is drawn, but its links are not followed. In a chain A to B to C to D,
    // --from A with depth 2 draws A, B and C, and depth 0 draws A alone.
    if (depth[d] >= options_.depth) continue;
    const auto visit = [&](const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& to) {
      for (std::uint32_t j = start[d]; j < start[d + 1]; ++j) {
        if (depth[to[j]] == kNone) {
          depth[to[j]] = depth[d] + 1;
          queue.push_back(to[j]);
        }
      }
    };
    visit(out_start_, out_);
    visit(in_start_, in_);
  }
  // The queue is in order of distance, and drawn() promises table order.
  std::sort(queue.begin(), queue.end());
  drawn_ = std::move(queue);
  for (const std::uint32_t d : drawn_) drawn_flag_[d] = 1;
}

// Counts with the same edge walk that EdgesOf uses, so the totals match what is drawn. Needs
// drawn_flag_ and the incoming lists to be filled.
void MapPlan::CountDrawn() {
  outside_.assign(moves_.size(), 0);
  std::unordered_set<std::string_view> missing;
  for (const std::uint32_t d : drawn_) {
    ForEachEdgeOf(moves_[d], [&](const MapEdge& e) {
      if (e.to == kNone) {
        // Entries that name the same missing id share one node, but each still counts as an edge.
        missing.insert(e.target);
      } else if (e.kind != EdgeKind::kGhosts && !drawn_flag_[Dense(e.to)]) {
        ++outside_[d];
        return;
      }
      ++edges_;
    });
    // Incoming links come from in_, which holds live links only, while the outgoing count above
    // takes in edges that are not live. For a whole story both are 0, since every move is drawn.
    for (std::uint32_t j = in_start_[d]; j < in_start_[d + 1]; ++j) outside_[d] += !drawn_flag_[in_[j]];
  }
  nodes_ = drawn_.size() + missing.size();
}

// The endings a reader reaches, by the exploration: a chapter's box names only those.
std::vector<std::uint32_t> MapPlan::ReachedOnly(const std::vector<std::uint32_t>& endings) const {
  // Called only with an exploration at hand, since explored_ is used without a test. The endings
  // keep their order.
  const std::unordered_set<std::string_view> reached(explored_->endings_reached.begin(),
                                                     explored_->endings_reached.end());
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t d : endings) {
    if (reached.contains(table_.id(moves_[d]))) kept.push_back(d);
  }
  return kept;
}

// Moves from which the same endings can still be reached share a box.
void MapPlan::GroupByEndings(const std::vector<std::uint32_t>& endings) {
  // One backward walk per ending can touch every move and link, so the product estimates the cost:
  // 1,000 endings over 100,000 moves and 400,000 links make 5e8, the most that is accepted. It is
  // computed in double so that it cannot wrap.
  const double work = static_cast<double>(endings.size()) * static_cast<double>(moves_.size() + in_.size());
  if (work > 5e8) {
    throw MapError("--cluster chapter: " + std::to_string(endings.size()) +
                   " endings are too many to group the moves by; try --cluster prefix");
  }
  // Each list fills in rising order of j, so equal sets of endings are equal vectors and can serve
  // as map keys below.
  std::vector<std::vector<std::uint32_t>> ends(moves_.size());
  for (std::uint32_t j = 0; j < endings.size(); ++j) {
    const std::vector<char> reaches = Reach({endings[j]}, in_start_, in_);
    for (const std::uint32_t d : drawn_) {
      if (reaches[d]) ends[d].push_back(j);
    }
  }
  std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> groups;
  for (const std::uint32_t d : drawn_) groups[ends[d]].push_back(d);
  for (const auto& [set, members] : groups) {
    // A box around a single move would group nothing.
    if (members.size() < 2) continue;
    // With an exploration `endings` was narrowed to the reached ones, so an empty set means less
    // than it does without one, and the words differ.
    std::string label = !set.empty()   ? (set.size() == 1 ? "ending " : "endings ")
                        : explored_ ? "no ending that a reader reaches"
                                    : "no ending can be reached";
    // The set holds indexes into `endings`, which in turn holds dense numbers. At most three are
    // named: a set of five ends with "and 2 more".
    for (std::size_t i = 0; i < set.size() && i < 3; ++i) {
      label += (i > 0 ? ", " : "") + IdText(table_.id(moves_[endings[set[i]]]));
    }
    if (set.size() > 3) label += " and " + std::to_string(set.size() - 3) + " more";
    AddCluster(label, members);
  }
}

void MapPlan::GroupByPrefix() {
  std::map<std::string_view, std::vector<std::uint32_t>> groups;
  for (const std::uint32_t d : drawn_) {
    const std::string_view prefix = PrefixOf(table_.id(moves_[d]));
    // A move without a prefix stays outside every box instead of sharing one with unrelated ids.
    if (!prefix.empty()) groups[prefix].push_back(d);
  }
  for (const auto& [prefix, members] : groups) {
    if (members.size() >= 2) AddCluster(IdText(prefix) + "\xE2\x80\xA6", members);
  }
}

void MapPlan::AddCluster(const std::string& label, const std::vector<std::uint32_t>& members) {
  // The size before the push is the index the new name gets, so the members must be numbered
  // first.
  for (const std::uint32_t d : members) cluster_[d] = static_cast<int>(cluster_names_.size());
  cluster_names_.push_back(label);
}

std::string MapPlan::EdgeLabel(const MapEdge& e) const {
  const std::string key = IdText(EventKey(e.event));
  switch (e.kind) {
    case EdgeKind::kGhosts:
      return "last \xC3\x97" + std::to_string(e.ghosts) + " (no mend)";  // ×
    case EdgeKind::kAlternate:
      return "after " + key + (e.dead ? " (never recorded)" : "");
    case EdgeKind::kUsual:
      break;
  }
  // kTests adds no sign here: its event is named on the alternate edge, when the two targets
  // differ.
  std::string label = e.name.empty() ? std::string("(no name)") : Prose(e.name, 24);
  if (e.code == EntryCode::kRecords) label += " \xE2\x8A\x95" + key;  // ⊕
  if (e.code == EntryCode::kFull) label += " (full event!!)";
  if (e.code == EntryCode::kNotNumber) label += " \xE2\x9C\x95" + key;  // ✕
  return label;
}

// The ghosts' edge points at the name field of the first ghost, whose number it carries as its
// entry.
std::uint32_t MapPlan::EdgeField(const MapEdge& e) {
  return EntryField(e.entry, e.kind == EdgeKind::kGhosts      ? FieldRole::kName
                             : e.kind == EdgeKind::kAlternate ? FieldRole::kAlternate
                                                              : FieldRole::kUsual);
}

std::string MapPlan::EdgeTooltip(std::uint32_t d, const MapEdge& e) const {
  // Opens with file, line and field. Table lines count from 0, so a last record at 11 reads
  // "mo_000.txt:12:".
  std::string tip = "mo_000.txt:" + std::to_string(move(d).last + 1) + ":" + std::to_string(EdgeField(e)) + ": ";
  if (e.kind == EdgeKind::kGhosts) {
    return tip + "entries " + std::to_string(e.entry) +
           " to 10: the record has no mend, so the list shows 'last' there; " + "taking one raises the error '" +
           DisplayText(ErrorBoxText(ConversionError("las").message())) + "'";
  }
  tip += "entry " + std::to_string(e.entry) + " '" + Prose(e.name, 40) + "' leads to '" + IdText(e.target) + "'";
  if (e.kind == EdgeKind::kAlternate) tip += " once event " + IdText(EventKey(e.event)) + " has ended";
  if (e.dead) tip += ", but no entry records that event";
  if (e.code == EntryCode::kNotNumber) {
    // The box quotes the story's own key, controls and all.
    tip += "; taking it raises the error '" +
           PictureControls(DisplayText(ErrorBoxText(ConversionError(EventKey(e.event)).message()))) + "'";
  }
  if (e.name.empty()) tip += "; its name is empty, so no reader can take it";
  return tip;
}

std::vector<std::string> MapPlan::DetailLines(std::uint32_t d, std::size_t count, std::size_t width) const {
  std::vector<std::string> lines;
  try {
    // The text is read before the count is tested, so a detail text that cannot be read gives its
    // one warning line even when `count` is 0.
    const std::string text = story_.DetailText(MoveRecord(table_.line(move(d).last)).Field(static_cast<int>(kDetailField)));
    LineReader reader(text);
    std::string_view line;
    while (lines.size() < count && reader.Next(line)) lines.push_back(Prose(line, width));
  } catch (const Error& e) {
    // assign drops lines already gathered, so the result is either story text or one warning, not
    // a mix.
    lines.assign(1, "\xE2\x9A\xA0 " + ErrorText(e));  // ⚠
  }
  return lines;
}

bool MapPlan::reached(std::uint32_t d) const {
  return explored_ == nullptr || explored_->moves_reached.contains(std::string(id(d)));
}

// The exploration can add a lock that the links alone do not show, but it cannot clear one they
// prove.
bool MapPlan::soft_locked(std::uint32_t d) const {
  return !can_end(d) || (explored_ != nullptr && explored_->soft_locked.contains(std::string(id(d))));
}

std::vector<MapEdge> MapPlan::EdgesOf(std::uint32_t d) const {
  std::vector<MapEdge> edges;
  ForEachEdgeOf(moves_[d], [&](const MapEdge& e) { edges.push_back(e); });
  return edges;
}

// Ghost edges count as taken whatever the exploration found, so they are not marked as untaken.
// The flag in the key tells an entry's alternate from its usual target.
bool MapPlan::Taken(std::uint32_t d, const MapEdge& e) const {
  return explored_ == nullptr || e.kind == EdgeKind::kGhosts ||
         explored_->targets_taken.contains({std::string(id(d)), e.entry, e.kind == EdgeKind::kAlternate});
}

// The first call fills the cache, and later ones return it. try_emplace keeps the earliest finding
// for each target, so the note tells of the first entry that leads there.
const std::unordered_map<std::string_view, std::uint32_t>& MapPlan::NoRecordFindings() const {
  if (!no_record_found_) {
    const Findings& found = analysis_.findings();
    for (std::uint32_t i = 0; i < found.size(); ++i) {
      if (found.check(i) == Check::kNoRecord) no_record_.try_emplace(analysis_.value(i), i);
    }
    no_record_found_ = true;
  }
  return no_record_;
}

std::string MapPlan::MissingNote(std::string_view id) const {
  const auto it = NoRecordFindings().find(id);
  if (it == NoRecordFindings().end()) return "no record has move id '" + IdText(id) + "'";
  return analysis_.findings().Get(it->second).text;
}

// An empty result covers both a target without a finding and a finding without a suggestion.
std::string MapPlan::MissingHint(std::string_view id) const {
  const auto it = NoRecordFindings().find(id);
  if (it == NoRecordFindings().end()) return "";
  const std::optional<std::string> meant = analysis_.suggestion(it->second);
  if (!meant) return "";
  // Full-width digits look like narrow ones in a proportional font: the label says which they are.
  const std::string wide = NarrowForms(id) == *meant ? "full-width; " : "";
  return "(" + wide + "did you mean '" + IdText(*meant) + "'?)";
}

}  // namespace velmora
