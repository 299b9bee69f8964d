// The story map's output: DOT written as Graphviz makes it, and drawings
// laid out and rendered in a child process that the tool watches.
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/watched_child.h"
#include "tools/map/story_map_graph.h"

#include <graphviz/gvc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace velmora {
namespace {

// agwrite's channel: the output it writes to, or a string.
struct DotSink {
  FdOutput* out = nullptr;
  std::string* text = nullptr;
};

int PutString(void* channel, const char* s) {
  auto* sink = static_cast<DotSink*>(channel);
  if (sink->text != nullptr) {
    sink->text->append(s);
    return 0;
  }
  sink->out->Write(s);
  return sink->out->failed() ? EOF : 0;
}

int FlushNothing(void*) { return 0; }

// Graphviz's own warnings and errors, marked as such for the author; they
// quote the story's names, and go through the terminal's guard.
int GraphvizMessage(char* message) {
  std::cerr << "velmora-map: Graphviz: " << message << std::flush;
  return 0;
}

// At most this many pixels in a PNG: cairo fills and compresses a larger one
// for many seconds, and an image viewer opens it slowly.
constexpr double kMostPixels = 16e6;

// A PNG of a large map at a lower resolution than 96 dpi, to stay within kMostPixels.
void FitPixels(Agraph_t* g) {
  const boxf bb = GD_bb(g);
  // Inches, as Graphviz scales them down to the graph's size of 170 by 170.
  double width = (bb.UR.x - bb.LL.x) / 72, height = (bb.UR.y - bb.LL.y) / 72;
  const double fit = std::min({1.0, 170 / std::max(width, 1e-9), 170 / std::max(height, 1e-9)});
  width *= fit;
  height *= fit;
  const double pixels = width * height * 96 * 96;
  if (pixels > kMostPixels) GD_drawing(g)->dpi = 96 * std::sqrt(kMostPixels / pixels);
}

// The child's work: lay out, render in memory, write it all, report each step on `report`.
[[noreturn]] void RenderChild(Agraph_t* g, const RenderJob& job, int report) {
  GVC_t* gvc = gvContext();
  if (gvc == nullptr) {
    Tell(report, "EGraphviz could not start");
    EndChild(3);
  }
  if (job.format == "png") {
    // At most 16,320 pixels on a side, which image viewers open.
    agsafeset(g, GvText("dpi"), GvText("96"), GvText(""));
    agsafeset(g, GvText("size"), GvText("170,170"), GvText(""));
  }
  const bool laid_out = job.layout == "dot" ? LayOutRanks(gvc, g, report) : gvLayout(gvc, g, job.layout.c_str()) == 0;
  if (!laid_out) {
    Tell(report, "EGraphviz's " + job.layout + " could not lay the map out");
    EndChild(3);
  }
  if (job.format == "png") FitPixels(g);
  Tell(report, "L");
  char* data = nullptr;
  unsigned int size = 0;
  if (gvRenderData(gvc, g, job.format.c_str(), &data, &size) != 0) {
    Tell(report, "EGraphviz could not render " + job.format);
    EndChild(3);
  }
  FdOutput out(job.fd);
  out.Write(std::string_view(data, size));
  if (!out.Flush()) {
    Tell(report, "W" + std::to_string(out.error()));
    EndChild(4);
  }
  Tell(report, "D");
  EndChild(0);
}

// What the child said: its last error, whether it has laid out and is done.
struct Report {
  std::string error;
  Rendered rendered;
  int write_error = 0;
  bool laid_out = false;
  bool done = false;

  void Read(std::string& pending) {
    for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
      const std::string line = pending.substr(0, lf);
      if (line == "L") laid_out = true;
      if (line == "D") done = true;
      if (line == "S") rendered.spread = true;
      if (line.starts_with("R")) rendered.rankdir = line.substr(1);
      if (line.starts_with("E")) error = line.substr(1);
      if (line.starts_with("W")) write_error = std::atoi(line.c_str() + 1);
    }
  }
};

}  // namespace

void Tell(int report, const std::string& line) {
  // A parent that has gone away has no use for it.
  WriteAll(report, line + "\n");
}

namespace {

// Width over height of the laid-out drawing.
double Aspect(Agraph_t* g) {
  const boxf bb = GD_bb(g);
  return (bb.UR.x - bb.LL.x) / std::max(1.0, bb.UR.y - bb.LL.y);
}

// How far a drawing's proportions are from a screen's, 16 by 10, either way.
double OffScreen(double aspect) { return std::abs(std::log(aspect / 1.6)); }

// Past this, a drawing is a strip on a screen.
constexpr double kTooWide = 2.5;

}  // namespace

bool LayOutRanks(GVC_t* gvc, Agraph_t* g, int report) {
  const auto lay_out = [&](const char* rankdir) {
    agsafeset(g, GvText("rankdir"), GvText(rankdir), GvText(""));
    return gvLayout(gvc, g, "dot") == 0;
  };
  if (!lay_out("LR")) return false;
  const char* rankdir = "LR";
  if (const double across = Aspect(g); across > kTooWide) {
    gvFreeLayout(gvc, g);
    if (!lay_out("TB")) return false;
    rankdir = "TB";
    if (OffScreen(Aspect(g)) > OffScreen(across)) {
      gvFreeLayout(gvc, g);
      if (!lay_out("LR")) return false;
      rankdir = "LR";
    }
  }
  Tell(report, std::string("R") + rankdir);
  if (Aspect(g) > kTooWide) {
    gvFreeLayout(gvc, g);
    agsafeset(g, GvText("ratio"), GvText("0.625"), GvText(""));
    if (!lay_out(rankdir)) return false;
    Tell(report, "S");
  }
  return true;
}

void SayGraphvizMessages() { agseterrf(GraphvizMessage); }

StoryMap::Graph::Graph() : io{AgIoDisc.afread, PutString, FlushNothing}, disc{&AgMemDisc, &AgIdDisc, &io} {
  SayGraphvizMessages();
}

StoryMap::Graph::~Graph() {
  if (g != nullptr) agclose(g);
}

std::string StoryMap::Dot() const {
  std::string text;
  DotSink sink{nullptr, &text};
  agwrite(graph_->g, &sink);
  return text;
}

bool StoryMap::WriteDot(FdOutput& out) const {
  DotSink sink{&out, nullptr};
  return agwrite(graph_->g, &sink) != EOF && !out.failed();
}

Rendered StoryMap::Render(const RenderJob& job) const {
  return Supervise(job, [&](int report) { RenderChild(graph_->g, job, report); });
}

Rendered Supervise(const RenderJob& job, const std::function<void(int report)>& work) {
  using Clock = std::chrono::steady_clock;
  std::optional<WatchedChild> child;
  try {
    child.emplace(work);
  } catch (const std::system_error& e) {
    throw MapError(std::string("cannot start the rendering: ") + std::strerror(e.code().value()));
  }
  const Clock::time_point start = Clock::now();
  Report report;
  std::string pending;
  bool timed_out = false;
  for (bool open = true; open;) {
    open = child->Read(pending, std::chrono::seconds(1));
    report.Read(pending);
    const auto spent = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    if (open && spent >= job.time_limit) {
      child->Kill();
      timed_out = true;
      break;
    }
    if (open && job.progress && spent.count() >= 1) {
      job.progress(report.laid_out ? "rendering" : "laying out", spent.count());
    }
  }
  const WatchedChild::Ending ending = child->Wait();
  if (timed_out) {
    throw MapError("Graphviz's " + job.layout + " did not finish " + (report.laid_out ? "rendering" : "laying out") +
                   " the map within --time-limit " + std::to_string(job.time_limit.count()) + " s");
  }
  if (report.write_error != 0) throw MapWriteError(report.write_error);
  if (!report.error.empty()) throw MapError(report.error);
  if (ending.signal != 0) {
    throw MapError("Graphviz's " + job.layout + " stopped with signal " + std::to_string(ending.signal) + " (" +
                   ending.signal_name + ") while " + (report.laid_out ? "rendering" : "laying out") + " the map" +
                   (ending.killed ? ", perhaps for want of memory" : ""));
  }
  if (!report.done) {
    throw MapError("Graphviz's " + job.layout + " ended without a drawing (exit status " +
                   std::to_string(ending.exit_status) + ")");
  }
  return report.rendered;
}

}  // namespace velmora
