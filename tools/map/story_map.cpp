#include "tools/map/story_map.h"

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
#include "engine/move_table.h"
#include "tools/analysis/explorer.h"
#include "tools/map/story_map_graph.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint32_t kNone = MoveTable::kNone;

// What taking an entry does with its event code, by the engine's own table.
enum class Code : std::uint8_t { kNone, kRecords, kTests, kFull, kNotNumber };

Code CodeOf(std::string_view event) {
  const EventCode code = ClassifyEventCode(event);
  if (code.kind == EventCode::Kind::kNone) return Code::kNone;
  if (!code.is_number) return Code::kNotNumber;
  switch (code.outcome()) {
    case EventTable::Outcome::kRecorded:
      return Code::kRecords;
    case EventTable::Outcome::kFull:
      return Code::kFull;
    case EventTable::Outcome::kNothing:
      break;
  }
  return Code::kTests;
}

enum class EdgeKind : std::uint8_t { kUsual, kAlternate, kGhosts };

// The first move's border.
constexpr const char* kStartColor = "#2060c0";

// The most edges sfdp draws with their labels.
constexpr std::size_t kMostLabelled = 300;

// One edge of the map, as the move's record has it.
struct Edge {
  EdgeKind kind = EdgeKind::kUsual;
  Code code = Code::kNone;
  int entry = 0;   // from 1; for ghosts, the first of them
  int ghosts = 0;  // how many ghost entries the edge stands for
  std::string_view name, event, target;
  std::uint32_t to = kNone;  // the target's first record, kNone when it has none
  bool live = false;         // a reader who takes it goes there
  bool dead = false;         // an alternate whose event no entry records
};

// Graphviz reads backslash escapes (\N, \G, \n, \l) and entities (&lt;) in
// labels; what the story says must show as written.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') out += '\\';
    if (c == '&') {
      out += "&amp;";
      continue;
    }
    out += c;
  }
  return out;
}

// The same for a tooltip. Graphviz reads a node's tooltip for escapes twice
// over and an edge's once, so a backslash is doubled once per reading.
std::string TooltipEscaped(std::string_view text, int readings) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out.append(readings == 2 ? 4 : 2, '\\');
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// `utf8` cut to `max` characters, with "…" when cut.
std::string Shorten(std::string_view utf8, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max) return std::string(utf8.substr(0, i)) + "\xE2\x80\xA6";
  }
  return std::string(utf8);
}

// Story text for a label: decoded, controls shown, cut.
std::string Prose(std::string_view cp932, std::size_t max) { return Shorten(PictureControls(DisplayText(cp932)), max); }

std::string IdText(std::string_view id) { return id.empty() ? "(empty id)" : VisibleText(id); }

// What an attribute holds text for, as Graphviz reads its escapes.
enum class Text { kLabel, kNodeTooltip, kEdgeTooltip };

// Lines of text as one attribute's value.
std::string Joined(const std::vector<std::string>& lines, Text text) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\\n";
    out += text == Text::kLabel ? Escaped(line) : TooltipEscaped(line, text == Text::kNodeTooltip ? 2 : 1);
  }
  return out;
}

// Graphviz names nodes by C strings, and takes a name that begins with "%"
// for one of its own. An id of printable ASCII is its own name; any other,
// and one that begins with "#" or "%", is "#" and its bytes in hex, so that
// no two ids, however they decode, share a node.
std::string NodeName(std::string_view id) {
  bool plain = !id.empty() && id.front() != '#' && id.front() != '%';
  for (const char c : id) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) return std::string(id);
  std::string name = "#";
  char hex[3];
  for (const char c : id) {
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    name += hex;
  }
  return name;
}

// What a mistyped id would have been meant as: the letters a hand mixes up
// with digits read as the digits, wide forms as narrow, capitals as small,
// blanks dropped. With `notes`, says what it read otherwise ("letter O").
std::string Lookalike(std::string_view id, std::vector<std::string>* notes = nullptr) {
  const std::string text = DisplayText(id);
  std::string out;
  const auto note = [&](std::string what) {
    if (notes != nullptr && std::find(notes->begin(), notes->end(), what) == notes->end())
      notes->push_back(std::move(what));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Fullwidth ASCII, U+FF01 to U+FF5E, is EF BC 81 to EF BD 9E.
    if (c == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0xBC && b2 >= 0x81) || (b1 == 0xBD && b2 <= 0x9E)) {
        note("wide " + text.substr(i, 3));
        c = static_cast<unsigned char>(((b1 & 1) << 6 | (b2 & 0x3F)) + 0x20);
        i += 2;
      }
    }
    if (c == ' ') {
      note("a blank");
      continue;
    }
    const char lower = static_cast<char>(std::tolower(c));
    if (lower == 'o' || lower == 'l' || lower == 'i') {
      note(std::string("letter ") + static_cast<char>(c));
      out += lower == 'o' ? '0' : '1';
      continue;
    }
    if (lower != static_cast<char>(c)) note(std::string("capital ") + static_cast<char>(c));
    out += lower;
  }
  return out;
}

// The box of moves with the same id prefix: the id without its trailing
// digits, or for an id of digits only, without its last two (so 100 to 199).
std::string_view PrefixOf(std::string_view id) {
  std::size_t end = id.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(id[end - 1]))) --end;
  if (end == 0) return id.size() > 2 ? id.substr(0, id.size() - 2) : std::string_view();
  return id.substr(0, end);
}

// Edges and nodes as Graphviz makes them; a null result means it ran out.
template <typename T>
T* Made(T* object) {
  if (object == nullptr) throw MapError("Graphviz could not make the graph: out of memory");
  return object;
}

// What the drawing holds, for the legend.
struct Seen {
  bool ending = false, soft_locked = false, unlinked = false, unreached = false, missing = false;
  bool records = false, alternate = false, dead = false, ghosts = false, not_number = false, untaken = false;
};

class MapBuilder {
 public:
  MapBuilder(MemoryStory& story, const ExploreResult* explored, const MapOptions& options)
      : story_(story), table_(story.table()), explored_(explored), options_(options) {}

  // Everything but the drawing: what is drawn, how many, and what is known
  // about each move. Throws MapTooLarge before building what it refuses.
  void Plan() {
    if (!options_.from && options_.max_nodes > 0 && table_.move_count() > options_.max_nodes) {
      throw MapTooLarge(table_.move_count(), 0, false);
    }
    IndexMoves();
    FindRecordedKeys();
    LinkMoves();
    ChooseDrawn();
    CountDrawn();
    const bool over = (options_.max_nodes > 0 && nodes_ > options_.max_nodes) ||
                      (options_.max_edges > 0 && edges_ > options_.max_edges);
    if (over) throw MapTooLarge(nodes_, edges_, options_.from.has_value());
    linked_ = Reach({Dense(table_.Find(kFirstMove))}, out_start_, out_);
    std::vector<std::uint32_t> endings;
    for (std::uint32_t d = 0; d < moves_.size(); ++d) {
      if (ending_[d]) endings.push_back(d);
    }
    can_end_ = Reach(endings, in_start_, in_);
    cluster_.assign(moves_.size(), -1);
    if (options_.cluster == MapOptions::Cluster::kChapter) GroupByEndings(endings);
    if (options_.cluster == MapOptions::Cluster::kPrefix) GroupByPrefix();
  }

  void Draw(Agraph_t* g) {
    // Forces place the labels of many edges over one another.
    edge_labels_ = options_.layout != "sfdp" || edges_ <= kMostLabelled;
    Attributes(g);
    std::vector<Agraph_t*> boxes;
    for (std::size_t c = 0; c < cluster_names_.size(); ++c) {
      const std::string name = "cluster_" + std::to_string(c + 1);
      Agraph_t* box = Made(agsubg(g, GvText(name.c_str()), 1));
      agsafeset(box, GvText("label"), GvText(Joined({cluster_names_[c]}, Text::kLabel).c_str()), GvText(""));
      agsafeset(box, GvText("style"), GvText("rounded"), GvText(""));
      agsafeset(box, GvText("color"), GvText("#8080a0"), GvText(""));
      boxes.push_back(box);
    }
    nodes_of_.assign(moves_.size(), nullptr);
    for (const std::uint32_t d : drawn_) {
      Agnode_t* n = MoveNode(g, d);
      if (cluster_[d] >= 0) Made(agsubnode(boxes[static_cast<std::size_t>(cluster_[d])], n, 1));
    }
    for (const std::uint32_t d : drawn_) {
      ForEachEdge(moves_[d], [&](const Edge& e) {
        if (e.to != kNone && e.kind != EdgeKind::kGhosts && !drawn_flag_[Dense(e.to)]) return;
        DrawEdge(g, d, e);
      });
    }
    AddLegend(g);
  }

  std::size_t nodes() const { return nodes_; }
  std::size_t edges() const { return edges_; }

 private:
  std::uint32_t Dense(std::uint32_t first) const { return first == kNone ? kNone : dense_[first]; }

  void IndexMoves() {
    dense_.assign(table_.size(), kNone);
    table_.ForEachMove([&](MoveTable::Move move) {
      dense_[move.first] = static_cast<std::uint32_t>(moves_.size());
      moves_.push_back(move.first);
    });
  }

  // Only an alternate whose event some entry records can ever be taken.
  void FindRecordedKeys() {
    for (const std::uint32_t first : moves_) {
      ForEachEntry(MoveRecord(table_.line(table_.MoveAt(first).last)), [&](const MenuEntry& e) {
        if (!e.ghost && !e.name.empty() && CodeOf(e.event) == Code::kRecords) recorded_.insert(EventKey(e.event));
      });
    }
  }

  // Calls visit(edge) for each edge of the move whose first record is `first`.
  template <typename Visit>
  void ForEachEdge(std::uint32_t first, Visit visit) const {
    int ghosts = 0;
    int first_ghost = 0;
    ForEachEntry(MoveRecord(table_.line(table_.MoveAt(first).last)), [&](const MenuEntry& e) {
      if (e.ghost) {
        // The ghosts of an empty line have empty names, and no reader can take those.
        if (!e.name.empty() && ghosts++ == 0) first_ghost = e.number;
        return;
      }
      Edge usual;
      usual.code = CodeOf(e.event);
      usual.entry = e.number;
      usual.name = e.name;
      usual.event = e.event;
      usual.target = e.usual;
      usual.to = table_.Find(e.usual);
      usual.live = !e.name.empty() && usual.code != Code::kNotNumber && usual.to != kNone;
      visit(usual);
      if ((usual.code == Code::kRecords || usual.code == Code::kTests) && e.alternate != e.usual) {
        Edge alternate = usual;
        alternate.kind = EdgeKind::kAlternate;
        alternate.target = e.alternate;
        alternate.to = table_.Find(e.alternate);
        alternate.dead = !recorded_.contains(EventKey(e.event));
        alternate.live = !e.name.empty() && !alternate.dead && alternate.to != kNone;
        visit(alternate);
      }
    });
    if (ghosts > 0) {
      Edge loop;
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
  void LinkMoves() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    ending_.assign(moves_.size(), 0);
    for (std::uint32_t d = 0; d < moves_.size(); ++d) {
      ForEachEdge(moves_[d], [&](const Edge& e) {
        if (e.live) links.emplace_back(d, Dense(e.to));
      });
      const MoveRecord record(table_.line(table_.MoveAt(moves_[d]).last));
      ending_[d] = EntryCount(record) == 0;
    }
    const auto fill = [&](std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& to, bool reverse) {
      start.assign(moves_.size() + 1, 0);
      for (const auto& [a, b] : links) ++start[(reverse ? b : a) + 1];
      for (std::size_t i = 0; i < moves_.size(); ++i) start[i + 1] += start[i];
      to.resize(links.size());
      std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
      for (const auto& [a, b] : links) to[next[reverse ? b : a]++] = reverse ? a : b;
    };
    fill(out_start_, out_, false);
    fill(in_start_, in_, true);
  }

  // The moves `from` reaches along the lists `start`/`to`, itself included.
  std::vector<char> Reach(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& start,
                          const std::vector<std::uint32_t>& to) const {
    std::vector<char> reached(moves_.size(), 0);
    std::vector<std::uint32_t> queue;
    for (const std::uint32_t d : from) {
      if (d != kNone && !reached[d]) {
        reached[d] = 1;
        queue.push_back(d);
      }
    }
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

  std::uint32_t FindFrom(const std::string& text) const {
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
  void ChooseDrawn() {
    drawn_flag_.assign(moves_.size(), 0);
    if (!options_.from) {
      drawn_.resize(moves_.size());
      for (std::uint32_t d = 0; d < moves_.size(); ++d) drawn_[d] = d;
      std::fill(drawn_flag_.begin(), drawn_flag_.end(), 1);
      return;
    }
    std::vector<std::uint32_t> depth(moves_.size(), kNone);
    const std::uint32_t from = FindFrom(*options_.from);
    depth[from] = 0;
    std::vector<std::uint32_t> queue = {from};
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t d = queue[q];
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
    std::sort(queue.begin(), queue.end());
    drawn_ = std::move(queue);
    for (const std::uint32_t d : drawn_) drawn_flag_[d] = 1;
  }

  void CountDrawn() {
    outside_.assign(moves_.size(), 0);
    std::unordered_set<std::string_view> missing;
    for (const std::uint32_t d : drawn_) {
      ForEachEdge(moves_[d], [&](const Edge& e) {
        if (e.to == kNone) {
          missing.insert(e.target);
        } else if (e.kind != EdgeKind::kGhosts && !drawn_flag_[Dense(e.to)]) {
          ++outside_[d];
          return;
        }
        ++edges_;
      });
      for (std::uint32_t j = in_start_[d]; j < in_start_[d + 1]; ++j) outside_[d] += !drawn_flag_[in_[j]];
    }
    nodes_ = drawn_.size() + missing.size();
  }

  // Moves from which the same endings can still be reached share a box.
  void GroupByEndings(const std::vector<std::uint32_t>& endings) {
    const double work = static_cast<double>(endings.size()) * static_cast<double>(moves_.size() + in_.size());
    if (work > 5e8) {
      throw MapError("--cluster chapter: " + std::to_string(endings.size()) +
                     " endings are too many to group the moves by; try --cluster prefix");
    }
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
      if (members.size() < 2) continue;
      std::string label = set.empty() ? "no ending can be reached" : set.size() == 1 ? "ending " : "endings ";
      for (std::size_t i = 0; i < set.size() && i < 3; ++i) {
        label += (i > 0 ? ", " : "") + IdText(table_.id(moves_[endings[set[i]]]));
      }
      if (set.size() > 3) label += " and " + std::to_string(set.size() - 3) + " more";
      AddCluster(label, members);
    }
  }

  void GroupByPrefix() {
    std::map<std::string_view, std::vector<std::uint32_t>> groups;
    for (const std::uint32_t d : drawn_) {
      const std::string_view prefix = PrefixOf(table_.id(moves_[d]));
      if (!prefix.empty()) groups[prefix].push_back(d);
    }
    for (const auto& [prefix, members] : groups) {
      if (members.size() >= 2) AddCluster(IdText(prefix) + "\xE2\x80\xA6", members);
    }
  }

  void AddCluster(const std::string& label, const std::vector<std::uint32_t>& members) {
    for (const std::uint32_t d : members) cluster_[d] = static_cast<int>(cluster_names_.size());
    cluster_names_.push_back(label);
  }

  void Attributes(Agraph_t* g) const {
    const auto set = [&](int kind, const char* name, const char* value) {
      Made(agattr(g, kind, GvText(name), GvText(value)));
    };
    set(AGNODE, "shape", "box");
    set(AGNODE, "fontname", "sans-serif");
    set(AGNODE, "fontsize", "11");
    set(AGEDGE, "fontname", "sans-serif");
    set(AGEDGE, "fontsize", "9");
    if (options_.layout == "sfdp") {
      set(AGRAPH, "overlap", "prism");
      set(AGRAPH, "outputorder", "edgesfirst");
    } else {
      set(AGRAPH, "rankdir", "LR");
      // The network simplex passes grow fastest with the graph; bounded by
      // its size they still place a story's moves well.
      set(AGRAPH, "nslimit", "1");
      set(AGRAPH, "nslimit1", "1");
    }
  }

  static void Set(void* object, const char* name, const std::string& value) {
    if (agsafeset(object, GvText(name), GvText(value.c_str()), GvText("")) != 0) {
      throw MapError("Graphviz could not set an attribute: out of memory");
    }
  }

  // The first lines of a move's detail text, or what reading it raises.
  std::vector<std::string> DetailLines(std::uint32_t last, std::size_t count, std::size_t width) const {
    std::vector<std::string> lines;
    try {
      const std::string text = story_.DetailText(MoveRecord(table_.line(last)).Field(static_cast<int>(kDetailField)));
      LineReader reader(text);
      std::string_view line;
      while (lines.size() < count && reader.Next(line)) lines.push_back(Prose(line, width));
    } catch (const Error& e) {
      lines.assign(1, "\xE2\x9A\xA0 " + ErrorText(e));  // ⚠
    }
    return lines;
  }

  Agnode_t* MoveNode(Agraph_t* g, std::uint32_t d) {
    const MoveTable::Move move = table_.MoveAt(moves_[d]);
    const std::string_view id = table_.id(move.first);
    Agnode_t* n = Made(agnode(g, GvText(NodeName(id).c_str()), 1));
    nodes_of_[d] = n;
    const std::vector<std::string> lines = DetailLines(move.last, 3, 60);
    std::vector<std::string> label = {IdText(id), lines.empty() ? std::string() : Shorten(lines.front(), 20)};
    if (outside_[d] > 0) {
      label.push_back("+" + std::to_string(outside_[d]) + (outside_[d] == 1 ? " link" : " links") + " not drawn");
    }
    Set(n, "label", Joined(label, Text::kLabel));
    std::vector<std::string> tooltip = {"mo_000.txt:" + std::to_string(move.last + 1)};
    if (move.first != move.last) {
      tooltip.front() += " (the last record of this id; the first is line " + std::to_string(move.first + 1) + ")";
    }
    tooltip.insert(tooltip.end(), lines.begin(), lines.end());
    Set(n, "tooltip", Joined(tooltip, Text::kNodeTooltip));
    std::string style;
    const auto add_style = [&](const char* s) { style += (style.empty() ? "" : ",") + std::string(s); };
    if (ending_[d]) {
      Set(n, "peripheries", "2");
      add_style("bold");
      seen_.ending = true;
    }
    if (id == kFirstMove) {
      // Where every reader begins, found at a glance in a large map.
      Set(n, "color", kStartColor);
      Set(n, "penwidth", "2");
    }
    const bool reached = explored_ == nullptr || explored_->moves_reached.contains(std::string(id));
    if (!can_end_[d] || (explored_ != nullptr && explored_->soft_locked.contains(std::string(id)))) {
      add_style("filled");
      Set(n, "fillcolor", "#ffd8b0");
      seen_.soft_locked = true;
    }
    if (!linked_[d]) {
      Set(n, "color", "red");
      add_style("dashed");
      seen_.unlinked = true;
    }
    if (!reached) {
      Set(n, "color", "gray");
      Set(n, "fontcolor", "gray");
      seen_.unreached = true;
    }
    if (!style.empty()) Set(n, "style", style);
    return n;
  }

  // The node of an id no record has, made on first use and keyed by its bytes.
  Agnode_t* MissingNode(Agraph_t* g, std::string_view id) {
    const auto it = missing_.find(id);
    if (it != missing_.end()) return it->second;
    Agnode_t* n = Made(agnode(g, GvText(NodeName(id).c_str()), 1));
    missing_.emplace(id, n);
    std::vector<std::string> label = {IdText(id), "no record"};
    if (lookalikes_.empty()) {
      for (const std::uint32_t first : moves_) lookalikes_.emplace(Lookalike(table_.id(first)), first);
    }
    std::vector<std::string> notes;
    if (const auto like = lookalikes_.find(Lookalike(id, &notes)); like != lookalikes_.end()) {
      std::string hint = "(" + IdText(table_.id(like->second)) + " has one";
      for (std::size_t i = 0; i < notes.size(); ++i) hint += (i == 0 ? "; here: " : ", ") + notes[i];
      label.push_back(hint + ")");
    }
    Set(n, "label", Joined(label, Text::kLabel));
    Set(n, "shape", "octagon");
    Set(n, "color", "red");
    Set(n, "fontcolor", "red");
    Set(n, "fontname", "monospace");
    Set(n, "tooltip",
        Joined({"no record has the move id '" + IdText(id) + "': taking an entry to it changes nothing"},
               Text::kNodeTooltip));
    seen_.missing = true;
    return n;
  }

  std::string EdgeLabel(const Edge& e) const {
    const std::string key = IdText(EventKey(e.event));
    switch (e.kind) {
      case EdgeKind::kGhosts:
        return "last \xC3\x97" + std::to_string(e.ghosts) + " (no mend)";  // ×
      case EdgeKind::kAlternate:
        return "after " + key + (e.dead ? " (never recorded)" : "");
      case EdgeKind::kUsual:
        break;
    }
    std::string label = e.name.empty() ? std::string("(no name)") : Prose(e.name, 24);
    if (e.code == Code::kRecords) label += " \xE2\x8A\x95" + key;  // ⊕
    if (e.code == Code::kFull) label += " (full event!!)";
    if (e.code == Code::kNotNumber) label += " \xE2\x9C\x95" + key;  // ✕
    return label;
  }

  std::string EdgeTooltip(std::uint32_t last, const Edge& e) const {
    const std::uint32_t field = EntryField(e.entry, e.kind == EdgeKind::kGhosts      ? FieldRole::kName
                                                    : e.kind == EdgeKind::kAlternate ? FieldRole::kAlternate
                                                                                     : FieldRole::kUsual);
    std::string tip = "mo_000.txt:" + std::to_string(last + 1) + ":" + std::to_string(field) + ": ";
    if (e.kind == EdgeKind::kGhosts) {
      return tip + "entries " + std::to_string(e.entry) +
             " to 10: the record has no mend, so the list shows 'last' there; " + "taking one raises the error '" +
             DisplayText(ErrorBoxText(ConversionError("las").message())) + "'";
    }
    tip += "entry " + std::to_string(e.entry) + " '" + Prose(e.name, 40) + "' leads to '" + IdText(e.target) + "'";
    if (e.kind == EdgeKind::kAlternate) tip += " once event " + IdText(EventKey(e.event)) + " has ended";
    if (e.dead) tip += ", but no entry records that event";
    if (e.code == Code::kNotNumber) {
      // The box quotes the story's own key, controls and all.
      tip += "; taking it raises the error '" +
             PictureControls(DisplayText(ErrorBoxText(ConversionError(EventKey(e.event)).message()))) + "'";
    }
    if (e.name.empty()) tip += "; its name is empty, so no reader can take it";
    return tip;
  }

  void DrawEdge(Agraph_t* g, std::uint32_t d, const Edge& e) {
    const MoveTable::Move move = table_.MoveAt(moves_[d]);
    Agnode_t* to = e.to == kNone ? MissingNode(g, e.target) : nodes_of_[Dense(e.to)];
    Agedge_t* edge = Made(agedge(g, nodes_of_[d], to, nullptr, 1));
    if (edge_labels_) Set(edge, "label", Joined({EdgeLabel(e)}, Text::kLabel));
    Set(edge, "tooltip", Joined({EdgeTooltip(move.last, e)}, Text::kEdgeTooltip));
    const char* style = nullptr;
    const char* color = nullptr;
    if (e.kind == EdgeKind::kAlternate) {
      style = e.dead ? "dotted" : "dashed";
      if (e.dead) color = "gray";
      (e.dead ? seen_.dead : seen_.alternate) = true;
    } else if (e.kind == EdgeKind::kGhosts) {
      style = "dotted";
      color = "red";
      seen_.ghosts = true;
    } else if (e.code == Code::kNotNumber) {
      style = "dashed";
      color = "red";
      seen_.not_number = true;
    } else if (e.name.empty()) {
      style = "dotted";
      color = "gray";
    }
    if (e.code == Code::kRecords && e.kind == EdgeKind::kUsual) seen_.records = true;
    const bool taken = explored_ == nullptr || e.kind == EdgeKind::kGhosts ||
                       explored_->targets_taken.contains(
                           {std::string(table_.id(move.first)), e.entry, e.kind == EdgeKind::kAlternate});
    if (!taken && color == nullptr) {
      color = "gray";
      seen_.untaken = true;
    }
    if (style != nullptr) Set(edge, "style", style);
    if (color != nullptr) {
      Set(edge, "color", color);
      Set(edge, "fontcolor", color);
    }
  }

  // A box named legend with a sample of each kind of node and edge drawn.
  void AddLegend(Agraph_t* g) {
    Agraph_t* legend = Made(agsubg(g, GvText("cluster_legend"), 1));
    Set(legend, "label", "legend");
    Set(legend, "style", "dashed");
    Set(legend, "color", "gray");
    int count = 0;
    Agnode_t* previous = nullptr;
    const auto node = [&](const char* text) {
      const std::string name = "#legend" + std::to_string(++count);
      Agnode_t* n = Made(agnode(legend, GvText(name.c_str()), 1));
      Set(n, "label", text);
      Set(n, "tooltip", text);
      // sfdp draws no boxes: unseen edges keep the samples together there.
      if (previous != nullptr && options_.layout == "sfdp")
        Set(Made(agedge(legend, previous, n, nullptr, 1)), "style", "invis");
      previous = n;
      return n;
    };
    const auto sample = [&](const char* text, const char* attr, const char* value) {
      Agnode_t* n = node(text);
      if (attr != nullptr) Set(n, attr, value);
      return n;
    };
    sample("move", nullptr, nullptr);
    if (const std::uint32_t start = Dense(table_.Find(kFirstMove)); start != kNone && drawn_flag_[start]) {
      Set(sample("the first move", "color", kStartColor), "penwidth", "2");
    }
    if (seen_.ending) Set(sample("ending", "peripheries", "2"), "style", "bold");
    if (seen_.soft_locked)
      Set(sample("no ending can be\\nreached from here", "style", "filled"), "fillcolor", "#ffd8b0");
    if (seen_.unlinked) Set(sample("no link leads here", "color", "red"), "style", "dashed");
    if (seen_.unreached) Set(sample("no reader gets here", "color", "gray"), "fontcolor", "gray");
    if (seen_.missing) {
      Agnode_t* n = sample("id with no record", "shape", "octagon");
      Set(n, "color", "red");
      Set(n, "fontcolor", "red");
    }
    const auto edge = [&](const char* text, const char* style, const char* color) {
      Agnode_t* from = sample(" ", "shape", "point");
      Agnode_t* to = sample(" ", "shape", "point");
      Agedge_t* e = Made(agedge(legend, from, to, nullptr, 1));
      Set(e, "label", text);
      if (style != nullptr) Set(e, "style", style);
      if (color != nullptr) {
        Set(e, "color", color);
        Set(e, "fontcolor", color);
      }
    };
    edge("entry", nullptr, nullptr);
    if (seen_.records)
      edge(
          "\xE2\x8A\x95"
          "001: taking it records event 001",
          nullptr, nullptr);
    if (seen_.alternate) edge("after 001: where it leads once event 001 has ended", "dashed", nullptr);
    if (seen_.dead) edge("after 001 (never recorded): no entry records 001", "dotted", "gray");
    if (seen_.ghosts) edge("last \xC3\x97N (no mend): ghost entries, an error when taken", "dotted", "red");
    if (seen_.not_number)
      edge(
          "\xE2\x9C\x95"
          "abc: the event is no number, an error when taken",
          "dashed", "red");
    if (seen_.untaken) edge("no reader takes it", nullptr, "gray");
    if (!edge_labels_) {
      sample(("no edge labels: more than " + std::to_string(kMostLabelled) + " edges crowd sfdp's drawing;\\n" +
              "in SVG an edge's tooltip names its entry")
                 .c_str(),
             "shape", "plaintext");
    }
  }

  MemoryStory& story_;
  const MoveTable& table_;
  const ExploreResult* explored_;
  const MapOptions& options_;

  std::vector<std::uint32_t> moves_;               // per move, in table order: its first record
  std::vector<std::uint32_t> dense_;               // per line: the move whose first record it is, or kNone
  std::unordered_set<std::string_view> recorded_;  // the event keys some entry records
  std::vector<char> ending_, linked_, can_end_;
  std::vector<std::uint32_t> out_start_, out_, in_start_, in_;  // the live links, both ways
  std::vector<std::uint32_t> drawn_;
  std::vector<char> drawn_flag_;
  std::vector<std::uint32_t> outside_;  // per move: its links to and from moves not drawn
  std::vector<int> cluster_;            // per move: its box, or -1
  std::vector<std::string> cluster_names_;
  std::size_t nodes_ = 0;
  std::size_t edges_ = 0;

  std::vector<Agnode_t*> nodes_of_;
  std::map<std::string_view, Agnode_t*> missing_;
  std::unordered_map<std::string, std::uint32_t> lookalikes_;
  Seen seen_;
  bool edge_labels_ = true;
};

}  // namespace

MapTooLarge::MapTooLarge(std::size_t nodes, std::size_t edges, bool part)
    : MapError("the map is too large"), nodes_(nodes), edges_(edges), part_(part) {}

StoryMap::StoryMap(MemoryStory& story, const ExploreResult* explored, const MapOptions& options) {
  MapBuilder builder(story, explored, options);
  builder.Plan();
  nodes_ = builder.nodes();
  edges_ = builder.edges();
  graph_ = new Graph;
  try {
    graph_->g = Made(agopen(GvText("story"), Agdirected, &graph_->disc));
    builder.Draw(graph_->g);
  } catch (...) {
    delete graph_;
    throw;
  }
}

StoryMap::~StoryMap() { delete graph_; }

}  // namespace velmora
