#include "tools/authoring/story_map.h"

#include "display/display_text.h"
#include "engine/error.h"
#include "engine/event_table.h"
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
#include <unordered_map>
#include <vector>

namespace velmora {
namespace {

char* C(const char* s) { return const_cast<char*>(s); }

void Set(void* obj, const char* name, const std::string& value) { agsafeset(obj, C(name), C(value.c_str()), C("")); }

// The first line of a detail text, short enough for a node.
std::string FirstLine(const std::string& text) {
  std::string line = DisplayText(std::string_view(text).substr(0, text.find("\r\n")));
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
    table_.ForEachMove([this](MoveTable::Move move) { moves_.push_back(move); });
    entries_.resize(moves_.size());
    for (std::size_t m = 0; m < moves_.size(); ++m) {
      ForEachEntry(MoveRecord(table_.line(moves_[m].last)),
                   [&](int, const MenuEntry& entry) { entries_[m].push_back(entry); });
      index_.emplace(moves_[m].first, m);
    }
    FindLinked();
    for (std::size_t m = 0; m < moves_.size(); ++m) AddMoveNode(m);
    for (std::size_t m = 0; m < moves_.size(); ++m) AddEdges(m);
  }

 private:
  // What the table's links reach from the first move, whatever the events.
  void FindLinked() {
    linked_.assign(moves_.size(), 0);
    std::deque<std::size_t> queue;
    const auto reach = [&](std::string_view id) {
      const std::uint32_t first = table_.Find(id);
      if (first == MoveTable::kNone) return;
      const std::size_t m = index_.at(first);
      if (!linked_[m]) {
        linked_[m] = 1;
        queue.push_back(m);
      }
    };
    reach(kFirstMove);
    while (!queue.empty()) {
      const std::size_t m = queue.front();
      queue.pop_front();
      for (const MenuEntry& e : entries_[m]) {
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

  void AddMoveNode(std::size_t m) {
    const std::string_view id = table_.id(moves_[m].first);
    Agnode_t* n = Node(id);
    std::string first;
    try {
      first = FirstLine(story_.DetailText(MoveRecord(table_.line(moves_[m].last)).Field(3)));
    } catch (const Error&) {
      first = "(no detail text)";
    }
    Set(n, "label", DisplayText(id) + "\n" + first);
    std::string style;
    if (entries_[m].empty()) {
      Set(n, "peripheries", "2");
      style = "bold";
    }
    if (!linked_[m]) {
      Set(n, "color", "red");
      style += style.empty() ? "dashed" : ",dashed";
    }
    if (explored_ != nullptr && !explored_->moves_reached.contains(std::string(id))) {
      Set(n, "color", "gray");
      Set(n, "fontcolor", "gray");
    }
    if (!style.empty()) Set(n, "style", style);
  }

  void AddEdges(std::size_t m) {
    const std::string_view id = table_.id(moves_[m].first);
    Agnode_t* from = Node(id);
    int i = 0;
    for (const MenuEntry& e : entries_[m]) {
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
  std::vector<MoveTable::Move> moves_;  // in the order of their first records
  std::unordered_map<std::uint32_t, std::size_t> index_;  // a move's first record to its place in moves_
  std::vector<std::vector<MenuEntry>> entries_;
  std::vector<char> linked_;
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
