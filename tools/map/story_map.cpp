#include "tools/map/story_map.h"

#include "display/display_text.h"
#include "engine/move_engine.h"
#include "engine/move_table.h"
#include "tools/map/story_map_graph.h"

#include <cstdio>
#include <map>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint32_t kNone = MoveTable::kNone;

// The first move's border.
constexpr const char* kStartColor = "#2060c0";

// The most edges sfdp draws with their labels.
constexpr std::size_t kMostLabelled = 300;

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

// The plan of a map drawn as a Graphviz graph.
class GraphDrawer {
 public:
  explicit GraphDrawer(const MapPlan& plan) : plan_(plan), table_(plan.table()) {}

  void Draw(Agraph_t* g, const std::string& layout) {
    layout_ = layout;
    // Forces place the labels of many edges over one another.
    edge_labels_ = layout_ != "sfdp" || plan_.edges() <= kMostLabelled;
    Attributes(g);
    std::vector<Agraph_t*> boxes;
    const std::vector<std::string>& cluster_names = plan_.cluster_names();
    for (std::size_t c = 0; c < cluster_names.size(); ++c) {
      const std::string name = "cluster_" + std::to_string(c + 1);
      Agraph_t* box = Made(agsubg(g, GvText(name.c_str()), 1));
      agsafeset(box, GvText("label"), GvText(Joined({cluster_names[c]}, Text::kLabel).c_str()), GvText(""));
      agsafeset(box, GvText("style"), GvText("rounded"), GvText(""));
      agsafeset(box, GvText("color"), GvText("#8080a0"), GvText(""));
      boxes.push_back(box);
    }
    nodes_of_.assign(plan_.move_count(), nullptr);
    for (const std::uint32_t d : plan_.drawn()) {
      Agnode_t* n = MoveNode(g, d);
      if (plan_.cluster(d) >= 0) Made(agsubnode(boxes[static_cast<std::size_t>(plan_.cluster(d))], n, 1));
    }
    for (const std::uint32_t d : plan_.drawn()) {
      for (const MapEdge& e : plan_.EdgesOf(d)) {
        if (e.to != kNone && e.kind != EdgeKind::kGhosts && !plan_.is_drawn(plan_.Dense(e.to))) continue;
        DrawEdge(g, d, e);
      }
    }
    AddLegend(g);
  }

 private:
  void Attributes(Agraph_t* g) const {
    const auto set = [&](int kind, const char* name, const char* value) {
      Made(agattr(g, kind, GvText(name), GvText(value)));
    };
    set(AGNODE, "shape", "box");
    set(AGNODE, "fontname", "sans-serif");
    set(AGNODE, "fontsize", "11");
    set(AGEDGE, "fontname", "sans-serif");
    set(AGEDGE, "fontsize", "9");
    set(AGRAPH, "layout", layout_.c_str());
    if (layout_ == "sfdp") {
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

  Agnode_t* MoveNode(Agraph_t* g, std::uint32_t d) {
    const MoveTable::Move move = plan_.move(d);
    const std::string_view id = plan_.id(d);
    Agnode_t* n = Made(agnode(g, GvText(NodeName(id).c_str()), 1));
    nodes_of_[d] = n;
    const std::vector<std::string> lines = plan_.DetailLines(d, 3, 60);
    std::vector<std::string> label = {IdText(id), lines.empty() ? std::string() : Shorten(lines.front(), 20)};
    if (const std::uint32_t outside = plan_.outside(d); outside > 0) {
      label.push_back("+" + std::to_string(outside) + (outside == 1 ? " link" : " links") + " not drawn");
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
    if (plan_.ending(d)) {
      Set(n, "peripheries", "2");
      add_style("bold");
      seen_.ending = true;
    }
    if (id == kFirstMove) {
      // Where every reader begins, found at a glance in a large map.
      Set(n, "color", kStartColor);
      Set(n, "penwidth", "2");
    }
    if (plan_.soft_locked(d)) {
      add_style("filled");
      Set(n, "fillcolor", "#ffd8b0");
      seen_.soft_locked = true;
    }
    if (!plan_.linked(d)) {
      Set(n, "color", "red");
      add_style("dashed");
      seen_.unlinked = true;
    }
    if (!plan_.reached(d)) {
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
    if (std::string hint = plan_.MissingHint(id); !hint.empty()) label.push_back(std::move(hint));
    Set(n, "label", Joined(label, Text::kLabel));
    Set(n, "shape", "octagon");
    Set(n, "color", "red");
    Set(n, "fontcolor", "red");
    Set(n, "fontname", "monospace");
    Set(n, "tooltip", Joined({plan_.MissingNote(id)}, Text::kNodeTooltip));
    seen_.missing = true;
    return n;
  }

  void DrawEdge(Agraph_t* g, std::uint32_t d, const MapEdge& e) {
    Agnode_t* to = e.to == kNone ? MissingNode(g, e.target) : nodes_of_[plan_.Dense(e.to)];
    Agedge_t* edge = Made(agedge(g, nodes_of_[d], to, nullptr, 1));
    if (edge_labels_) Set(edge, "label", Joined({plan_.EdgeLabel(e)}, Text::kLabel));
    Set(edge, "tooltip", Joined({plan_.EdgeTooltip(d, e)}, Text::kEdgeTooltip));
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
    } else if (e.code == EntryCode::kNotNumber) {
      style = "dashed";
      color = "red";
      seen_.not_number = true;
    } else if (e.name.empty()) {
      style = "dotted";
      color = "gray";
    }
    if (e.code == EntryCode::kRecords && e.kind == EdgeKind::kUsual) seen_.records = true;
    if (!plan_.Taken(d, e) && color == nullptr) {
      color = "gray";
      seen_.untaken = true;
    }
    if (style != nullptr) Set(edge, "style", style);
    if (color != nullptr) {
      Set(edge, "color", color);
      Set(edge, "fontcolor", color);
    }
  }

  // The legend: one node holding a table with a sample of each kind of node
  // and edge drawn, so that it takes the same small room in every layout.
  void AddLegend(Agraph_t* g) {
    std::string rows;
    const auto row = [&](const std::string& sample, const std::string& text) {
      rows += "<TR>" + sample + "<TD ALIGN=\"LEFT\">" + text + "</TD></TR>";
    };
    // A cell drawn as that kind of node is.
    const auto node = [&](const std::string& attributes, Mark mark, const char* text_color = nullptr) {
      const bool bordered = attributes.find("BORDER=") != std::string::npos;
      const bool coloured = attributes.find(" COLOR=") != std::string::npos;
      row("<TD WIDTH=\"36\" HEIGHT=\"16\"" + std::string(bordered ? "" : " BORDER=\"1\"") +
              (coloured ? "" : " COLOR=\"black\"") + attributes + "></TD>",
          text_color == nullptr ? std::string(LegendText(mark))
                                : std::string("<FONT COLOR=\"") + text_color + "\">" + std::string(LegendText(mark)) +
                                      "</FONT>");
    };
    node("", Mark::kMove);
    if (const std::uint32_t start = plan_.Dense(table_.Find(kFirstMove)); start != kNone && plan_.is_drawn(start)) {
      node(std::string(" BORDER=\"2\" COLOR=\"") + kStartColor + "\"", Mark::kStart);
    }
    if (seen_.ending) {
      row("<TD BORDER=\"1\" COLOR=\"black\" CELLPADDING=\"1\"><TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\">"
          "<TR><TD WIDTH=\"30\" HEIGHT=\"10\"></TD></TR></TABLE></TD>",
          std::string(LegendText(Mark::kEnding)));
    }
    if (seen_.soft_locked) node(" BGCOLOR=\"#ffd8b0\"", Mark::kSoftLocked);
    if (seen_.unlinked) node(" COLOR=\"red\" STYLE=\"dashed\"", Mark::kUnlinked);
    if (seen_.unreached) node(" COLOR=\"gray\"", Mark::kUnreached, "gray");
    if (seen_.missing) node(" COLOR=\"red\"", Mark::kMissing, "red");
    // An edge's sample is its line in box-drawing characters.
    const auto edge = [&](const char* line, const char* color, Mark mark) {
      const std::string text(LegendText(mark));
      const auto coloured = [&](const std::string& t) {
        return color == nullptr ? t : std::string("<FONT COLOR=\"") + color + "\">" + t + "</FONT>";
      };
      row("<TD>" + coloured(line) + "</TD>", coloured(text));
    };
    constexpr const char* kSolid = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x96\xB6";   // ───▶
    constexpr const char* kDashed = "\xE2\x95\x8C\xE2\x95\x8C\xE2\x95\x8C\xE2\x96\xB6";  // ╌╌╌▶
    constexpr const char* kDotted = "\xE2\x94\x88\xE2\x94\x88\xE2\x94\x88\xE2\x96\xB6";  // ┈┈┈▶
    edge(kSolid, nullptr, Mark::kEntry);
    if (seen_.records) edge(kSolid, nullptr, Mark::kRecords);
    if (seen_.alternate) edge(kDashed, nullptr, Mark::kAlternate);
    if (seen_.dead) edge(kDotted, "gray", Mark::kDead);
    if (seen_.ghosts) edge(kDotted, "red", Mark::kGhosts);
    if (seen_.not_number) edge(kDashed, "red", Mark::kNotNumber);
    if (seen_.untaken) edge(kSolid, "gray", Mark::kUntaken);
    if (!edge_labels_) {
      rows += "<TR><TD COLSPAN=\"2\" ALIGN=\"LEFT\">no edge labels: more than " + std::to_string(kMostLabelled) +
              " edges crowd sfdp's drawing;<BR ALIGN=\"LEFT\"/>in SVG an edge's tooltip names its entry</TD></TR>";
    }
    Agnode_t* legend = Made(agnode(g, GvText("#legend"), 1));
    Set(legend, "shape", "plaintext");
    Set(legend, "tooltip", "legend");
    const std::string table = "<TABLE BORDER=\"1\" COLOR=\"gray\" STYLE=\"dashed\" CELLBORDER=\"0\" "
                              "CELLSPACING=\"4\"><TR><TD COLSPAN=\"2\">legend</TD></TR>" +
                              rows + "</TABLE>";
    Agsym_t* label = agattr(g, AGNODE, GvText("label"), nullptr);
    if (label == nullptr) label = Made(agattr(g, AGNODE, GvText("label"), GvText("")));
    char* html = agstrdup_html(g, GvText(table.c_str()));
    const int failed = agxset(legend, label, html);
    agstrfree(g, html);
    if (failed != 0) throw MapError("Graphviz could not set an attribute: out of memory");
  }

  const MapPlan& plan_;
  const MoveTable& table_;
  std::string layout_;
  bool edge_labels_ = true;
  std::vector<Agnode_t*> nodes_of_;
  std::map<std::string_view, Agnode_t*> missing_;
  Seen seen_;
};

}  // namespace

std::string ChosenLayout(const MapOptions& options, std::size_t nodes, std::size_t edges) {
  if (options.layout != "auto") return options.layout;
  // Only dot draws boxes.
  if (options.cluster != MapOptions::Cluster::kNone) return "dot";
  return nodes <= kDotMostNodes && edges <= kDotMostEdges ? "dot" : "sfdp";
}

StoryMap::StoryMap(const Analysis& analysis, const MapOptions& options) {
  const MapPlan plan(analysis, options);
  nodes_ = plan.nodes();
  edges_ = plan.edges();
  layout_ = ChosenLayout(options, nodes_, edges_);
  graph_ = new Graph;
  try {
    graph_->g = Made(agopen(GvText("story"), Agdirected, &graph_->disc));
    GraphDrawer(plan).Draw(graph_->g, layout_);
  } catch (...) {
    delete graph_;
    throw;
  }
}

StoryMap::~StoryMap() { delete graph_; }

}  // namespace velmora
