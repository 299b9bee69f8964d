// The story map's output: DOT written as Graphviz makes it, and drawings
// laid out and rendered in a child process that the tool watches.
#include "tools/cli/fd_output.h"
#include "tools/map/story_map_graph.h"

#include <graphviz/gvc.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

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
    ::_exit(3);
  }
  if (job.format == "png") {
    // At most 16,320 pixels on a side, which image viewers open.
    agsafeset(g, GvText("dpi"), GvText("96"), GvText(""));
    agsafeset(g, GvText("size"), GvText("170,170"), GvText(""));
  }
  const bool laid_out = job.layout == "dot" ? LayOutRanks(gvc, g, report) : gvLayout(gvc, g, job.layout.c_str()) == 0;
  if (!laid_out) {
    Tell(report, "EGraphviz's " + job.layout + " could not lay the map out");
    ::_exit(3);
  }
  if (job.format == "png") FitPixels(g);
  Tell(report, "L");
  char* data = nullptr;
  unsigned int size = 0;
  if (gvRenderData(gvc, g, job.format.c_str(), &data, &size) != 0) {
    Tell(report, "EGraphviz could not render " + job.format);
    ::_exit(3);
  }
  FdOutput out(job.fd);
  out.Write(std::string_view(data, size));
  if (!out.Flush()) {
    Tell(report, "W" + std::to_string(out.error()));
    ::_exit(4);
  }
  Tell(report, "D");
  ::_exit(0);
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
  const std::string text = line + "\n";
  // A parent that has gone away has no use for it.
  [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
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
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw MapError(std::string("cannot start the rendering: ") + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw MapError(std::string("cannot start the rendering: ") + std::strerror(error));
  }
  if (child == 0) {
    // A layout left running once the tool has gone would spin on for no one.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(5);
    ::close(pipe_fds[0]);
    work(pipe_fds[1]);
    ::_exit(3);
  }
  ::close(pipe_fds[1]);
  const Clock::time_point start = Clock::now();
  Report report;
  std::string pending;
  bool timed_out = false;
  for (;;) {
    pollfd watch{pipe_fds[0], POLLIN, 0};
    if (::poll(&watch, 1, 1000) > 0) {
      char block[512];
      const ssize_t n = ::read(pipe_fds[0], block, sizeof block);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
      if (n > 0) pending.append(block, static_cast<std::size_t>(n));
      report.Read(pending);
    }
    const auto spent = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    if (spent >= job.time_limit) {
      ::kill(child, SIGKILL);
      timed_out = true;
      break;
    }
    if (job.progress && spent.count() >= 1) job.progress(report.laid_out ? "rendering" : "laying out", spent.count());
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    throw MapError("Graphviz's " + job.layout + " did not finish " + (report.laid_out ? "rendering" : "laying out") +
                   " the map within --time-limit " + std::to_string(job.time_limit.count()) + " s");
  }
  if (report.write_error != 0) throw MapWriteError(report.write_error);
  if (!report.error.empty()) throw MapError(report.error);
  if (WIFSIGNALED(status)) {
    throw MapError("Graphviz's " + job.layout + " stopped with signal " + std::to_string(WTERMSIG(status)) + " (" +
                   strsignal(WTERMSIG(status)) + ") while " + (report.laid_out ? "rendering" : "laying out") +
                   " the map" + (WTERMSIG(status) == SIGKILL ? ", perhaps for want of memory" : ""));
  }
  if (!report.done) {
    throw MapError("Graphviz's " + job.layout + " ended without a drawing (exit status " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  }
  return report.rendered;
}

}  // namespace velmora
