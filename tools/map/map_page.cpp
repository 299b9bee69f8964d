/*
 * Builds the map as one HTML page: numbers the drawn moves and the missing targets as nodes, has
 * Graphviz place them in a child process, and writes everything as JSON into the page. The
 * constructor fixes the order of the nodes, and a node's index then stands for it in the Graphviz
 * graph, in the lines the child writes back, and in the page's edges and findings. LayOut has to
 * run before Write, because the coordinates are 0 until it stores them. Write takes the JSON from
 * Data and fills the page with it, the style and the script.
 */
#include "tools/map/map_page.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "display/visible_text.h"
#include "engine/error.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "tools/analysis/explorer.h"
#include "tools/analysis/listing.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/watched_child.h"
#include "tools/map/map_findings.h"
#include "tools/map/map_page_parts.h"
#include "tools/map/story_map_graph.h"
#include "tools/inline_page/inline_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace velmora {
namespace {

// Stands for "no move" in a node made for a missing target, and for "no node" where a move is not
// drawn.
constexpr std::uint32_t kNone = MapPlan::kNone;

// What the page draws of a node and an edge, as bits.
enum NodeFlag : unsigned { kStartNode = 1, kEndingNode = 2, kSoftLockedNode = 4, kUnlinkedNode = 8, kUnreachedNode = 16 };
// An edge's kind shares the number with these flags and takes its low two bits, so the flags start
// at 4 and an EdgeKind has to stay below 4. A dead edge of kind 1 becomes 5.
enum EdgeFlag : unsigned { kDeadEdge = 4, kNotNumberEdge = 8, kNamelessEdge = 16, kUntakenEdge = 32, kRecordsEdge = 64 };

// The names the page's script knows the legend's marks by.
constexpr const char* kMarkNames[kMarks] = {"move",  "start", "ending",    "soft_locked", "unlinked", "unreached", "missing",
                                            "entry", "records", "alternate", "dead",     "ghosts",   "not_number", "untaken"};

// A detail text as the page shows it: decoded, each line's controls shown, or
// what reading it raises.
std::string ShownText(MemoryStory& story, std::string_view detail_id) {
  // An Error becomes the text itself, so one unreadable detail file does not cost the whole page.
  try {
    const std::string bytes = story.DetailText(detail_id);
    LineReader reader(bytes);
    std::string text;
    std::string_view line;
    for (bool first = true; reader.Next(line); first = false) {
      // The break goes before each line but the first, so the text gets no extra one at its end.
      if (!first) text += '\n';
      text += PictureControls(DisplayText(line));
    }
    return text;
  } catch (const Error& e) {
    return "\xE2\x9A\xA0 " + ErrorText(e);  // ⚠
  }
}

// The child's work: lay the graph out, write each node's place on `job.fd` as "x y" lines.
[[noreturn]] void LayOutChild(Agraph_t* g, const std::vector<Agnode_t*>& nodes, const RenderJob& job, int report) {
  // Tells the parent how far it got by messages on `report`: E with an error text, L once laid
  // out, W with an errno, D when all is written. It ends through EndChild on every path, with 3
  // for a Graphviz failure and 4 for a failed write, and so never returns into the parent's code.
  GVC_t* gvc = gvContext();
  if (gvc == nullptr) {
    Tell(report, "EGraphviz could not start");
    EndChild(3);
  }
  // The two calls signal success differently: LayOutRanks by true, gvLayout by 0.
  const bool laid_out = job.layout == "dot" ? LayOutRanks(gvc, g, report) : gvLayout(gvc, g, job.layout.c_str()) == 0;
  if (!laid_out) {
    Tell(report, "EGraphviz's " + job.layout + " could not lay the map out");
    EndChild(3);
  }
  Tell(report, "L");
  FdOutput out(job.fd);
  char line[64];
  // Written in the order of the nodes, without names: line i is the place of node i, which is how
  // the parent matches them.
  for (Agnode_t* n : nodes) {
    std::snprintf(line, sizeof line, "%.1f %.1f\n", ND_coord(n).x, ND_coord(n).y);
    out.Write(line);
  }
  // Flushed before D is sent, so that a write failing late is still told as a failure.
  if (!out.Flush()) {
    Tell(report, "W" + std::to_string(out.error()));
    EndChild(4);
  }
  Tell(report, "D");
  EndChild(0);
}

// Reads what the layout child wrote: one place per node.
std::vector<std::pair<double, double>> ReadPlaces(int fd, std::size_t count) {
  std::string text;
  // The child's writes moved the file offset the two processes share to the end; without the
  // rewind there would be nothing left to read.
  if (Rewind(fd) == 0) {
    char block[65536];
    int error = 0;
    // A read error ends the loop just as the end of the file does. Places lost that way show up as
    // a short count, which LayOut refuses.
    for (long n; (n = ReadSome(fd, block, sizeof block, error)) > 0;) text.append(block, static_cast<std::size_t>(n));
  }
  std::vector<std::pair<double, double>> places;
  places.reserve(count);
  const char* at = text.c_str();
  for (char* end = nullptr; places.size() < count; at = end) {
    // strtod leaves `end` at `at` when it finds no number. A place is kept once both its numbers
    // are read, so text cut off after an x adds nothing.
    const double x = std::strtod(at, &end);
    if (end == at) break;
    at = end;
    const double y = std::strtod(at, &end);
    if (end == at) break;
    places.emplace_back(x, y);
  }
  return places;
}

// sfdp leaves the overlaps, so its moves stand closer than their boxes are
// wide: spread them out until each has room for a box twice its size on
// average, to be seen apart once the page zooms in.
void Spread(std::vector<std::pair<double, double>>& places) {
  // With fewer than two places there is no distance to widen.
  if (places.size() < 2) return;
  double x0 = places[0].first, x1 = x0, y0 = places[0].second, y1 = y0;
  for (const auto& [x, y] : places) {
    x0 = std::min(x0, x); x1 = std::max(x1, x);
    y0 = std::min(y0, y); y1 = std::max(y1, y);
  }
  constexpr double kRoom = (2 * 64.8) * (4 * 21.6);  // points², for a box of 0.9 by 0.3 inches
  // At least 1, since places all on one line or one point span no area and the division below
  // would be by zero.
  const double area = std::max(1.0, (x1 - x0) * (y1 - y0));
  // Area grows with the square of the factor, hence the root. 100 moves on 1000 by 500 points need
  // 1119744 points² and have 500000, which gives a factor of about 1.5.
  const double factor = std::sqrt(kRoom * static_cast<double>(places.size()) / area);
  // Places are spread but never drawn together, so a layout with room enough stays as it is.
  if (factor <= 1) return;
  for (auto& [x, y] : places) {
    x *= factor;
    y *= factor;
  }
}

}  // namespace

struct MapPage::Graph {
  Graph() = default;
  // Closing the graph frees its nodes too, so the pointers in `nodes` are borrowed and end with
  // it. Copying is deleted because two owners would close the same graph twice.
  ~Graph() {
    if (g != nullptr) agclose(g);
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  Agraph_t* g = nullptr;
  std::vector<Agnode_t*> nodes;
};

// Numbers the nodes, then builds the bare graph that LayOut places. Drawn moves come first and
// missing targets after them, which takes two passes over the drawn moves.
MapPage::MapPage(const MapPlan& plan, const MapFindings& findings) : plan_(plan), findings_(findings) {
  node_of_move_.assign(plan.move_count(), kNone);
  for (const std::uint32_t d : plan.drawn()) {
    node_of_move_[d] = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({d, {}, 0, 0});
  }
  for (const std::uint32_t d : plan.drawn()) {
    for (const MapEdge& e : plan.EdgesOf(d)) {
      // emplace fails for a target already met, so several entries leading to the same missing
      // record share one node. The stored index is that of the node pushed next.
      if (e.to == kNone && missing_.emplace(e.target, static_cast<std::uint32_t>(nodes_.size())).second) {
        nodes_.push_back({kNone, e.target, 0, 0});
      }
    }
  }
  layout_ = ChosenLayout(plan.options(), plan.nodes(), plan.edges());

  // Only where the moves are matters: small boxes of one size, and each
  // pair of linked nodes once.
  auto graph = std::make_unique<Graph>();
  SayGraphvizMessages();
  Agraph_t* g = agopen(GvText("page"), Agdirected, nullptr);
  if (g == nullptr) throw MapError("Graphviz could not make the graph: out of memory");
  graph->g = g;
  const auto set = [&](int kind, const char* name, const char* value) {
    if (agattr(g, kind, GvText(name), GvText(value)) == nullptr) {
      throw MapError("Graphviz could not make the graph: out of memory");
    }
  };
  set(AGNODE, "shape", "box");
  set(AGNODE, "fixedsize", "true");
  set(AGNODE, "width", "0.9");
  set(AGNODE, "height", "0.3");
  set(AGNODE, "label", "");
  set(AGRAPH, "splines", "false");
  if (layout_ == "sfdp") {
    // Forces alone, without removing the overlaps that take most of its time:
    // the page draws its boxes at a size of their own as it zooms.
    set(AGRAPH, "overlap", "prism0");
    // The coarser sums of far forces, a third faster on thousands of moves.
    set(AGRAPH, "quadtree", "fast");
  } else {
    set(AGRAPH, "nslimit", "1");
    set(AGRAPH, "nslimit1", "1");
  }
  graph->nodes.reserve(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Agnode_t* n = agnode(g, GvText(("n" + std::to_string(i)).c_str()), 1);
    if (n == nullptr) throw MapError("Graphviz could not make the graph: out of memory");
    graph->nodes.push_back(n);
  }
  // Holds each pair as one number, from in the high half and to in the low. The direction counts:
  // 2 to 5 and 5 to 2 are two links.
  std::unordered_set<std::uint64_t> linked;
  for (const std::uint32_t d : plan.drawn()) {
    const std::uint32_t from = node_of_move_[d];
    for (const MapEdge& e : plan.EdgesOf(d)) {
      const std::uint32_t to = NodeOf(e);
      // Links to moves not drawn and from a move to itself are left out of the layout. The insert
      // comes last, so it sees only pairs that could become an edge.
      if (to == kNone || to == from || !linked.insert(std::uint64_t{from} << 32 | to).second) continue;
      if (agedge(g, graph->nodes[from], graph->nodes[to], nullptr, 1) == nullptr) {
        throw MapError("Graphviz could not make the graph: out of memory");
      }
    }
  }
  // Until here the unique_ptr closes the graph if a step throws, as the destructor of a half-built
  // MapPage would not run. From here ~MapPage owns it.
  graph_ = graph.release();
}

MapPage::~MapPage() { delete graph_; }

// Gives a missing target its own node, a drawn move its node, and kNone for a move left out of the
// drawing. Only targets of drawn moves were entered in missing_, so `e` has to be an edge of a
// drawn move; for another missing target at() throws.
std::uint32_t MapPage::NodeOf(const MapEdge& e) const {
  if (e.to == kNone) return missing_.at(e.target);
  const std::uint32_t to = plan_.Dense(e.to);
  return plan_.is_drawn(to) ? node_of_move_[to] : kNone;
}

Rendered MapPage::LayOut(RenderJob job) {
  int error = 0;
  const int fd = OpenScratchFile(error);
  if (fd < 0) throw MapError(std::string("cannot lay the page out: ") + std::strerror(error));
  job.layout = layout_;
  job.fd = fd;
  Rendered rendered;
  std::vector<std::pair<double, double>> places;
  // The scratch file is closed on both ways out, whether the child's run or the reading throws or
  // not.
  try {
    rendered = Supervise(job, [&](int report) { LayOutChild(graph_->g, graph_->nodes, job, report); });
    places = ReadPlaces(fd, nodes_.size());
  } catch (...) {
    CloseFile(fd);
    throw;
  }
  CloseFile(fd);
  // Checked before anything is stored, so a short result leaves the nodes' coordinates untouched.
  if (places.size() != nodes_.size()) {
    throw MapError("Graphviz's " + layout_ + " placed " + std::to_string(places.size()) + " of the " +
                   std::to_string(nodes_.size()) + " nodes");
  }
  Spread(places);
  for (std::size_t i = 0; i < nodes_.size(); ++i) std::tie(nodes_[i].x, nodes_[i].y) = places[i];
  return rendered;
}

std::string MapPage::Data() const {
  using nlohmann::json;
  MemoryStory& story = plan_.story();
  const MoveTable& table = plan_.table();
  // Marks the legend entries that the drawing uses; moves and entries are listed whatever it
  // holds.
  bool seen[kMarks] = {};
  const auto see = [&](Mark mark) { seen[static_cast<int>(mark)] = true; };
  see(Mark::kMove);
  see(Mark::kEntry);

  json texts = json::array();
  std::unordered_map<std::string_view, std::size_t> text_of;  // by detail id
  json nodes = json::array();
  for (const Node& node : nodes_) {
    if (node.move == kNone) {
      json missing = {{"id", IdText(node.target)},
                      {"x", node.x},
                      {"y", node.y},
                      {"missing", 1},
                      {"note", plan_.MissingNote(node.target)}};
      nodes.push_back(std::move(missing));
      see(Mark::kMissing);
      continue;
    }
    const std::uint32_t d = node.move;
    const MoveTable::Move move = plan_.move(d);
    const std::string_view detail = DetailIdOf(table.line(move.last));
    // Moves with the same detail id share one text. The index offered is the one the next push
    // takes: with two texts stored, a new one gets 2.
    auto [text, fresh] = text_of.emplace(detail, texts.size());
    if (fresh) texts.push_back(ShownText(story, detail));
    unsigned flags = 0;
    // Sets the bit and the legend's mark together, so a flag on a node is explained in the legend.
    // A first move that is also an ending gets 1 + 2 = 3.
    const auto flag = [&](bool on, unsigned bit, Mark mark) {
      if (!on) return;
      flags |= bit;
      see(mark);
    };
    flag(plan_.id(d) == kFirstMove, kStartNode, Mark::kStart);
    flag(plan_.ending(d), kEndingNode, Mark::kEnding);
    flag(plan_.soft_locked(d), kSoftLockedNode, Mark::kSoftLocked);
    flag(!plan_.linked(d), kUnlinkedNode, Mark::kUnlinked);
    flag(!plan_.reached(d), kUnreachedNode, Mark::kUnreached);
    const std::vector<std::string> title = plan_.DetailLines(d, 1, 40);
    json o = {{"id", IdText(plan_.id(d))},
              {"x", node.x},
              {"y", node.y},
              {"line", move.last + 1},
              {"title", title.empty() ? std::string() : title.front()},
              {"text", text->second},
              {"flags", flags}};
    // Written only for a move of several rows: rows 4 to 6 give "first" 5 and "line" 7, both
    // counted from 1.
    if (move.first != move.last) o["first"] = move.first + 1;
    if (plan_.cluster(d) >= 0) o["box"] = plan_.cluster(d);
    if (plan_.outside(d) > 0) o["outside"] = plan_.outside(d);
    nodes.push_back(std::move(o));
  }

  // Six numbers an edge: from, to, its kind and flags, entry, field, label.
  json edges = json::array();
  json labels = json::array();
  std::unordered_map<std::string, std::size_t> label_of;
  for (const std::uint32_t d : plan_.drawn()) {
    for (const MapEdge& e : plan_.EdgesOf(d)) {
      const std::uint32_t to = NodeOf(e);
      if (to == kNone) continue;
      unsigned bits = static_cast<unsigned>(e.kind);
      const auto flag = [&](bool on, unsigned bit, Mark mark) {
        if (!on) return;
        bits |= bit;
        see(mark);
      };
      // The bit is 0 because the kind already sits in the low bits; the call is there for the
      // legend. A dead alternate gets the dead mark instead.
      flag(e.kind == EdgeKind::kAlternate && !e.dead, 0, Mark::kAlternate);
      flag(e.kind == EdgeKind::kGhosts, 0, Mark::kGhosts);
      flag(e.dead, kDeadEdge, Mark::kDead);
      flag(e.kind == EdgeKind::kUsual && e.code == EntryCode::kNotNumber, kNotNumberEdge, Mark::kNotNumber);
      flag(e.kind == EdgeKind::kUsual && e.code == EntryCode::kRecords, kRecordsEdge, Mark::kRecords);
      flag(e.name.empty() && e.kind != EdgeKind::kGhosts, kNamelessEdge, Mark::kEntry);
      flag(!plan_.Taken(d, e), kUntakenEdge, Mark::kUntaken);
      auto [label, fresh] = label_of.emplace(plan_.EdgeLabel(e), labels.size());
      if (fresh) labels.push_back(label->first);
      // Pushed flat, without an array per edge: the edge at index 2 starts at number 12. Parallel
      // edges and loops, dropped for the layout, are kept here.
      for (const std::size_t n : {std::size_t{node_of_move_[d]}, std::size_t{to}, std::size_t{bits},
                                  static_cast<std::size_t>(e.entry), static_cast<std::size_t>(MapPlan::EdgeField(e)),
                                  label->second}) {
        edges.push_back(n);
      }
    }
  }

  json findings = json::array();
  for (const MapFinding& f : findings_.list) {
    json shown = json::array();
    // Findings name moves and the page names nodes, so each is translated. The list's order is
    // kept because "cause" is an index into it.
    for (const std::uint32_t d : f.moves) shown.push_back(node_of_move_[d]);
    json o = {{"severity", static_cast<int>(f.severity)}, {"check", f.check}, {"text", f.text},
              {"place", f.place}, {"nodes", std::move(shown)}};
    if (!f.repro.empty()) o["repro"] = f.repro;
    if (f.cause >= 0) o["cause"] = f.cause;
    if (f.consequences > 0) o["consequences"] = f.consequences;
    findings.push_back(std::move(o));
  }

  json legend = json::array();
  // The index m picks both the name and the text, so kMarkNames has to keep the order of Mark.
  for (int m = 0; m < kMarks; ++m) {
    if (seen[m]) legend.push_back({kMarkNames[m], LegendText(static_cast<Mark>(m))});
  }

  const FindingCounts& counts = findings_.counts;
  std::string summary = Grouped(plan_.nodes()) + " nodes and " + Grouped(plan_.edges()) + " edges, laid out with " +
                        layout_ + "; velmora-check: " + Grouped(counts.errors) + " errors, " +
                        Grouped(counts.warnings) + " warnings, " + Grouped(counts.notes) + " notes";
  if (counts.following > 0) summary += " (and " + Grouped(counts.following) + " that follow from them)";
  const ExploreResult* explored = plan_.explored();
  if (explored == nullptr) {
    summary += ", without playing the story (--explored plays every choice)";
  } else if (explored->stopped) {
    summary += "; the exploration stopped before it saw every state: what is grey may yet be reached";
  }

  const json data = {{"table", "mo_000.txt"}, {"summary", summary},       {"nodes", std::move(nodes)},
                     {"boxes", plan_.cluster_names()}, {"texts", std::move(texts)}, {"labels", std::move(labels)},
                     {"edges", std::move(edges)},       {"findings", std::move(findings)}, {"legend", std::move(legend)}};
  // Bytes that are not valid UTF-8 become replacement characters; the default handler would throw
  // and lose the page.
  std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
  // Inside a script element only "</script" and "<!--" could end it early;
  // no "<" at all leaves nothing to read there.
  std::string safe;
  safe.reserve(text.size());
  // In JSON a "<" can stand only inside a string, where the escape reads back as the same
  // character, so the data is unchanged.
  for (const char c : text) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

bool MapPage::Write(FdOutput& out) const {
  try {
    const std::string style = InlinePart("the map page's style", kMapPageStyle, "style");
    const std::string script = InlinePart("the map page's script", kMapPageScript, "script");
    // Nothing from elsewhere: only the page's own script and style run, and
    // its empty icon keeps a browser from asking a server for one.
    const std::string policy = "default-src 'none'; script-src " + HashSource(script) + "; style-src " +
                               HashSource(style) + "; img-src data:; base-uri 'none'; form-action 'none'";
    // The hashes in the policy are of these same strings. Changing the style or script after
    // hashing would make the browser refuse it.
    out.Write(FillPlaces("the map's page", kMapPageHtml,
                         {{"policy", policy}, {"style", style}, {"data", Data()}, {"script", script}}));
  } catch (const InlinePageError& e) {
    throw MapError(e.what());
  }
  // A failed write is told by the result, while a page that cannot be put together throws
  // MapError.
  return !out.failed();
}

}  // namespace velmora
