/*
 * Draws a story's move table as a directed Graphviz graph, with a node for each move and edges for
 * the targets of its entries. The constructor does all the building: it keeps the last record of
 * each id, splits it into entries, walks the links breadth-first from the first move, then adds
 * nodes and edges. The later passes use the id order and maps filled by the earlier ones, so their
 * sequence matters. Dot and Render work on the finished graph, which the object owns until its
 * destructor closes it.
 */
#include "tools/story_map.h"

#include "engine/error.h"
#include "engine/event_table.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"
#include "engine/record_fields.h"
#include "tools/explorer.h"
#include "display/display_text.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace velmora {
namespace {

char* C(const char* s) { return const_cast<char*>(s); }

// agsafeset declares a missing attribute with the empty default, so color or style needs no agattr
// beforehand.
void Set(void* obj, const char* name, const std::string& value) { agsafeset(obj, C(name), C(value.c_str()), C("")); }

// The first line of a detail text, short enough for a node.
std::string FirstLine(const std::string& text) {
  std::string line = DisplayText(std::string_view(text).substr(0, text.find("\r\n")));
  constexpr std::size_t kMax = 40;
  if (line.size() <= kMax) return line;
  // The limit counts UTF-8 bytes, so the cut backs up over continuation bytes: if a three-byte
  // character starts at 38, the cut goes from 40 to 38 and leaves that character out whole.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "\xE2\x80\xA6";
}

struct Entry {
  std::string name, usual, event, alternate;
};

}  // namespace

struct StoryMap::Graph {
  Agraph_t* g = nullptr;
};

StoryMap::StoryMap(MemoryStory& story, const ExploreResult* explored) : graph_(new Graph) {
  Agraph_t* g = agopen(C("story"), Agdirected, nullptr);
  graph_->g = g;
  agattr(g, AGRAPH, C("rankdir"), C("LR"));
  agattr(g, AGNODE, C("shape"), C("box"));
  agattr(g, AGNODE, C("fontname"), C("sans-serif"));
  agattr(g, AGEDGE, C("fontname"), C("sans-serif"));

  // The record each id shows is its last one.
  const auto& lines = story.lines();
  std::vector<std::string_view> order;
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view id = FirstField(lines[i]);
    if (!last.contains(id)) order.push_back(id);
    last[id] = i;
  }
  std::map<std::string_view, std::vector<Entry>> entries;
  for (const std::string_view id : order) {
    const RecordFields fields(lines[last[id]]);
    auto& list = entries[id];
    for (int i = 1; i <= MoveEngine::kMaxEntries; ++i) {
      // Entry 1 takes fields 5 to 8, entry 2 fields 9 to 12.
      const int b = 4 * (i - 1);
      if (fields.Field(b + 5) == kMenuEnd) break;
      list.push_back({std::string(fields.Field(b + 5)), std::string(fields.Field(b + 6)),
                      std::string(fields.Field(b + 7)), std::string(fields.Field(b + 8))});
    }
  }

  // What the table's links reach from the first move, whatever the events.
  std::set<std::string_view> linked;
  std::deque<std::string_view> queue;
  if (last.contains(kFirstMove)) {
    linked.insert(kFirstMove);
    queue.push_back(kFirstMove);
  }
  while (!queue.empty()) {
    const std::string_view id = queue.front();
    queue.pop_front();
    for (const Entry& e : entries[id]) {
      for (const std::string& to : {e.usual, e.alternate}) {
        const auto it = last.find(to);
        // The set gets the key held by last, since the string in the loop is a short-lived copy; a
        // refused insert also keeps cycles from looping forever.
        if (it != last.end() && linked.insert(it->first).second) queue.push_back(it->first);
      }
    }
  }

  std::map<std::string, Agnode_t*> nodes;
  auto node = [&](std::string_view id) {
    const std::string name = DisplayText(id);
    auto it = nodes.find(name);
    if (it != nodes.end()) return it->second;
    Agnode_t* n = agnode(g, C(name.c_str()), 1);
    nodes.emplace(name, n);
    if (!last.contains(id)) {
      Set(n, "label", name + "\n(no record)");
      Set(n, "shape", "octagon");
      Set(n, "color", "red");
      Set(n, "fontcolor", "red");
    }
    return n;
  };
  for (const std::string_view id : order) {
    Agnode_t* n = node(id);
    const RecordFields fields(lines[last[id]]);
    std::string first;
    // A move whose detail text raises an Error still gets its node.
    try {
      first = FirstLine(story.DetailText(fields.Field(3)));
    } catch (const Error&) {
      first = "(no detail text)";
    }
    Set(n, "label", DisplayText(id) + "\n" + first);
    std::string style;
    if (entries[id].empty()) {
      Set(n, "peripheries", "2");
      style = "bold";
    }
    if (!linked.contains(id)) {
      Set(n, "color", "red");
      style += style.empty() ? "dashed" : ",dashed";
    }
    // Set after the red, so gray wins for a move that is both unlinked and unexplored; its dashed
    // style stays.
    if (explored != nullptr && !explored->moves_reached.contains(std::string(id))) {
      Set(n, "color", "gray");
      Set(n, "fontcolor", "gray");
    }
    if (!style.empty()) Set(n, "style", style);
  }
  for (const std::string_view id : order) {
    Agnode_t* from = node(id);
    int i = 0;
    for (const Entry& e : entries[id]) {
      ++i;
      const bool has_event = e.event != "none";
      for (const bool alternate : {false, true}) {
        if (alternate && !has_event) break;
        // The name keeps parallel edges apart: entry 2 of a move shown as 000 gives 000#2u and
        // 000#2a, even when both lead to the same node.
        const std::string edge_name = DisplayText(id) + "#" + std::to_string(i) + (alternate ? "a" : "u");
        Agedge_t* edge = agedge(g, from, node(alternate ? e.alternate : e.usual), C(edge_name.c_str()), 1);
        Set(edge, "label", alternate ? DisplayText(EventKey(e.event)) : DisplayText(e.name));
        if (alternate) Set(edge, "style", "dashed");
        if (explored != nullptr && !explored->targets_taken.contains({std::string(id), i, alternate})) {
          Set(edge, "color", "gray");
          Set(edge, "fontcolor", "gray");
        }
      }
    }
  }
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
  // Closing flushes the stream and settles data and size, so it has to come before they are read;
  // the buffer is then ours to free.
  std::fclose(out);
  std::string dot(data, size);
  std::free(data);
  return dot;
}

bool StoryMap::Render(const std::string& format, const std::string& path) const {
  GVC_t* gvc = gvContext();
  // Graphviz returns 0 for success. The layout must exist before rendering and be freed before its
  // context.
  bool ok = gvLayout(gvc, graph_->g, "dot") == 0;
  if (ok) {
    ok = gvRenderFilename(gvc, graph_->g, format.c_str(), path.c_str()) == 0;
    gvFreeLayout(gvc, graph_->g);
  }
  gvFreeContext(gvc);
  return ok;
}

}  // namespace velmora
