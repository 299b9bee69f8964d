#include "tools/authoring/story_map.h"

#include "display/display_text.h"
#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "tools/authoring/explorer.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

namespace velmora {
namespace {

char* C(const char* s) { return const_cast<char*>(s); }

void Set(void* obj, const char* name, const std::string& value) { agsafeset(obj, C(name), C(value.c_str()), C("")); }

// The first line of a detail text as shown, short enough for a node.
std::string FirstLine(std::string_view text) {
  std::string_view first;
  LineReader(text).Next(first);
  std::string line = DisplayText(first);
  constexpr std::size_t kMax = 40;
  if (line.size() <= kMax) return line;
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "\xE2\x80\xA6";
}

}  // namespace

struct StoryMap::Graph {
  Agraph_t* g = nullptr;
};

namespace {

// Draws one story into a graph: a node per move, shown as its last record,
// and an edge per entry's usual target and, for an entry with an event, its
// alternate. Moves go in the order of their first records.
class MapBuilder {
 public:
  MapBuilder(MemoryStory& story, const ExploreResult* explored, Agraph_t* g)
      : story_(story), table_(story.table()), explored_(explored), g_(g) {}

  void Build() {
    FindLinked();
    table_.ForEachMove([this](MoveTable::Move move) { AddMoveNode(move); });
    table_.ForEachMove([this](MoveTable::Move move) { AddEdges(move); });
  }

 private:
  // The entries of the record a move shows.
  std::vector<MenuEntry> EntriesOf(MoveTable::Move move) const {
    std::vector<MenuEntry> entries;
    ForEachEntry(MoveRecord(table_.line(move.last)), [&](int, const MenuEntry& entry) { entries.push_back(entry); });
    return entries;
  }

  // What the table's links reach from the first move, whatever the events;
  // a move is marked at its first record's line.
  void FindLinked() {
    linked_.assign(table_.size(), 0);
    std::deque<std::uint32_t> queue;
    const auto reach = [&](std::string_view id) {
      const std::uint32_t first = table_.Find(id);
      if (first == MoveTable::kNone || linked_[first]) return;
      linked_[first] = 1;
      queue.push_back(first);
    };
    reach(kFirstMove);
    while (!queue.empty()) {
      const std::uint32_t first = queue.front();
      queue.pop_front();
      for (const MenuEntry& e : EntriesOf(table_.MoveAt(first))) {
        reach(e.usual);
        reach(e.alternate);
      }
    }
  }

  // The node of `id`, made on first use; an id with no record is marked so.
  Agnode_t* Node(std::string_view id) {
    const std::string name = DisplayText(id);
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    Agnode_t* n = agnode(g_, C(name.c_str()), 1);
    nodes_.emplace(name, n);
    if (table_.Find(id) == MoveTable::kNone) {
      Set(n, "label", name + "\n(no record)");
      Set(n, "shape", "octagon");
      Set(n, "color", "red");
      Set(n, "fontcolor", "red");
    }
    return n;
  }

  void AddMoveNode(MoveTable::Move move) {
    const std::string_view id = table_.id(move.first);
    Agnode_t* n = Node(id);
    std::string first;
    try {
      first = FirstLine(story_.DetailText(MoveRecord(table_.line(move.last)).Field(3)));
    } catch (const Error&) {
      first = "(no detail text)";
    }
    Set(n, "label", DisplayText(id) + "\n" + first);
    std::string style;
    if (EntriesOf(move).empty()) {
      Set(n, "peripheries", "2");
      style = "bold";
    }
    if (!linked_[move.first]) {
      Set(n, "color", "red");
      style += style.empty() ? "dashed" : ",dashed";
    }
    if (explored_ != nullptr && !explored_->moves_reached.contains(std::string(id))) {
      Set(n, "color", "gray");
      Set(n, "fontcolor", "gray");
    }
    if (!style.empty()) Set(n, "style", style);
  }

  void AddEdges(MoveTable::Move move) {
    const std::string_view id = table_.id(move.first);
    Agnode_t* from = Node(id);
    int i = 0;
    for (const MenuEntry& e : EntriesOf(move)) {
      ++i;
      const bool has_event = e.event != kNoEvent;
      for (const bool alternate : {false, true}) {
        if (alternate && !has_event) break;
        const std::string edge_name = DisplayText(id) + "#" + std::to_string(i) + (alternate ? "a" : "u");
        Agedge_t* edge = agedge(g_, from, Node(alternate ? e.alternate : e.usual), C(edge_name.c_str()), 1);
        Set(edge, "label", alternate ? DisplayText(EventKey(e.event)) : DisplayText(e.name));
        if (alternate) Set(edge, "style", "dashed");
        if (explored_ != nullptr && !explored_->targets_taken.contains({std::string(id), i, alternate})) {
          Set(edge, "color", "gray");
          Set(edge, "fontcolor", "gray");
        }
      }
    }
  }

  MemoryStory& story_;
  const MoveTable& table_;
  const ExploreResult* explored_;
  Agraph_t* g_;
  std::vector<char> linked_;  // per line: whether the move whose first record it is is linked
  std::map<std::string, Agnode_t*> nodes_;
};

}  // namespace

StoryMap::StoryMap(MemoryStory& story, const ExploreResult* explored) : graph_(new Graph) {
  Agraph_t* g = agopen(C("story"), Agdirected, nullptr);
  graph_->g = g;
  agattr(g, AGRAPH, C("rankdir"), C("LR"));
  agattr(g, AGNODE, C("shape"), C("box"));
  agattr(g, AGNODE, C("fontname"), C("sans-serif"));
  agattr(g, AGEDGE, C("fontname"), C("sans-serif"));
  MapBuilder(story, explored, g).Build();
}

StoryMap::~StoryMap() {
  agclose(graph_->g);
  delete graph_;
}

std::string StoryMap::Dot() const {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&data, &size);
  if (out == nullptr) return {};
  agwrite(graph_->g, out);
  std::fclose(out);
  std::string dot(data, size);
  std::free(data);
  return dot;
}

bool StoryMap::Render(const std::string& format, const std::string& path) const {
  GVC_t* gvc = gvContext();
  bool ok = gvLayout(gvc, graph_->g, "dot") == 0;
  if (ok) {
    ok = gvRenderFilename(gvc, graph_->g, format.c_str(), path.c_str()) == 0;
    gvFreeLayout(gvc, graph_->g);
  }
  gvFreeContext(gvc);
  return ok;
}

}  // namespace velmora
