// velmora.exe's start-up under Wine, from the process started to its window
// mapped on the screen, against a bare Win32 window (velmora-plain-window.exe;
// goal: at most 1.2 times) and a window with the reader's controls, font, menu
// and manifest and nothing else (velmora-bare-window.exe); velmora.exe's size,
// as built and stripped as the package ships it (goal: at most 3 MB); and its
// start-up on a first page as long as a page may be (goal: within a second
// more than the sample's).
//   velmora_win32_bench WIN64_BUILD SAMPLE_RUN [--benchmark_... flags]
// Each run starts the real program in the sample's run/ folder, in an X
// server and a Wine prefix of the benchmark's own, with Wine's server kept
// running so that neither program pays for starting it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string g_build, g_story, g_work;
Display* g_display = nullptr;

// The X server, Wine's server and the folder of the benchmark's own go with it.
void CleanUp() {
  if (g_work.empty()) return;
  const std::string command = "wineserver -k >/dev/null 2>&1; kill $(cat '" + g_work + "/xvfb.pid') 2>/dev/null; rm -rf '" +
                              g_work + "'";
  g_work.clear();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "velmora_win32_bench: not all cleaned up\n");
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "velmora_win32_bench: %s\n", why.c_str());
  CleanUp();
  std::exit(2);
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) Fail("failed: " + command);
}

// An X server on a free display, a copy of the build's Wine prefix as Wine
// makes it, as the tests have it, and Wine's server started to stay.
void SetUp(const std::string& work) {
  const std::string display_file = work + "/display";
  Run("Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>" + display_file +
      " >/dev/null 2>&1 & echo $! >" + work + "/xvfb.pid");
  std::string number;
  for (int i = 0; i < 200 && number.empty(); ++i) {
    usleep(50000);
    std::ifstream(display_file) >> number;
  }
  if (number.empty()) Fail("Xvfb did not start");
  setenv("DISPLAY", (":" + number).c_str(), 1);
  Run("cp -al '" + g_build + "/wine' '" + work + "/wine'");
  for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
    Run("cp --remove-destination '" + g_build + "/wine/" + hive + "' '" + work + "/wine/" + hive + "'");
  }
  std::ofstream(work + "/fonts.conf") << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                                         "<fontconfig><include>/etc/fonts/fonts.conf</include>"
                                         "<dir>/usr/share/wine/fonts</dir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", (work + "/fonts.conf").c_str(), 1);
  setenv("WINEPREFIX", (work + "/wine").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  Run("wineserver -p");
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) Fail("no X display");
  XSelectInput(g_display, DefaultRootWindow(g_display), SubstructureNotifyMask);
}

bool Named(Window window, const char* title) {
  char* name = nullptr;
  const bool same = XFetchName(g_display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
  if (name != nullptr) XFree(name);
  return same;
}

// Waits for the next event of `type` on a top-level window titled "velmora"
// (or, with `window` set, on that window); false after `seconds`.
bool WaitFor(int type, Window& window, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    while (XPending(g_display) > 0) {
      XEvent event;
      XNextEvent(g_display, &event);
      if (event.type != type) continue;
      const Window seen = type == MapNotify ? event.xmap.window : event.xdestroywindow.window;
      if (window != 0 ? seen == window : Named(seen, "velmora")) {
        window = seen;
        return true;
      }
    }
    usleep(200);
  }
  return false;
}

// Starts `exe` in `folder` (the story's by default): the seconds to its
// window on the screen, or a negative number when none came within `limit`;
// the program is then ended.
double ShowOnce(const std::string& exe, const std::string& folder = g_story, double limit = 30) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    execlp("wine", "wine", exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Window window = 0;
  const bool shown = WaitFor(MapNotify, window, limit);
  const auto end = std::chrono::steady_clock::now();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (!shown) return -1;
  // Gone before the next run starts.
  WaitFor(DestroyNotify, window, 10);
  return std::chrono::duration<double>(end - start).count();
}

void StartUp(benchmark::State& state, const std::string& exe) {
  for (auto _ : state) {
    const double seconds = ShowOnce(exe);
    if (seconds < 0) {
      state.SkipWithError("no window within 30 s");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

std::string VelmoraExe() { return g_build + "/win32/velmora.exe"; }
std::string BareExe() { return g_build + "/bench/velmora-bare-window.exe"; }
std::string PlainExe() { return g_build + "/bench/velmora-plain-window.exe"; }

double FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
}

void BM_VelmoraStartUp(benchmark::State& state) {
  const std::string exe = VelmoraExe();
  StartUp(state, exe);
  state.counters["exe_bytes"] = FileBytes(exe);
  const std::string stripped = std::string(getenv("WINEPREFIX")) + "/../velmora-stripped.exe";
  Run("x86_64-w64-mingw32-strip -o '" + stripped + "' '" + exe + "'");
  state.counters["stripped_bytes"] = FileBytes(stripped);
}

void BM_BareWindowStartUp(benchmark::State& state) { StartUp(state, BareExe()); }
void BM_PlainWindowStartUp(benchmark::State& state) { StartUp(state, PlainExe()); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The three programs one after the other in each iteration, in an order that
// turns round from one iteration to the next, so that a machine whose load
// moves moves them alike: the time is velmora.exe's, and the counters the
// medians of its start-up over the others' in the same iteration.
void BM_VelmoraBesideTheOthers(benchmark::State& state) {
  const std::string programs[] = {PlainExe(), BareExe(), VelmoraExe()};
  std::vector<double> over_plain, over_bare, bare_over_plain;
  int turn = 0;
  for (auto _ : state) {
    double seconds[3] = {};
    for (int i = 0; i < 3; ++i) {
      const int program = (turn + i) % 3;
      seconds[program] = ShowOnce(programs[program]);
    }
    ++turn;
    if (std::min({seconds[0], seconds[1], seconds[2]}) < 0) {
      state.SkipWithError("no window within 30 s");
      break;
    }
    state.SetIterationTime(seconds[2]);
    over_plain.push_back(seconds[2] / seconds[0]);
    over_bare.push_back(seconds[2] / seconds[1]);
    bare_over_plain.push_back(seconds[1] / seconds[0]);
  }
  state.counters["over_plain"] = Median(over_plain);
  state.counters["over_bare"] = Median(over_bare);
  state.counters["bare_over_plain"] = Median(bare_over_plain);
}

// velmora.exe's start-up on a story whose first page is long, the page
// within the bound every reader shows: the time its text area takes the page
// is the time the window keeps the reader waiting for it.
//   0: one line of 64 KiB   1: one line of 1 MiB of Japanese   2: one line at the bound
//   3: the bound in lines of 16 characters   4: the bound in empty lines
void BM_VelmoraLongPage(benchmark::State& state) {
  const std::string folder = std::string(getenv("WINEPREFIX")) + "/../long-page-" + std::to_string(state.range(0));
  std::string page;
  const std::size_t bound = std::size_t{16} << 20;
  const auto repeat = [&](std::string_view unit, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) page.append(unit);
  };
  switch (state.range(0)) {
    case 0: repeat("x", 64 * 1024); break;
    case 1: repeat("\x82\xA0", 512 * 1024); break;  // あ
    case 2: repeat("x", bound - 2); break;
    case 3: repeat("line of the page\r\n", bound / 18); break;
    default: repeat("\r\n", bound / 2); break;
  }
  Run("mkdir -p '" + folder + "/text/move' '" + folder + "/text/detail_m' '" + folder + "/run'");
  std::ofstream(folder + "/text/move/mo_000.txt", std::ios::binary) << "000,,page,,again,000,none,000,mend\r\n";
  std::ofstream(folder + "/text/detail_m/dm_page.txt", std::ios::binary) << page;
  for (auto _ : state) {
    const double seconds = ShowOnce(VelmoraExe(), folder + "/run", 300);
    if (seconds < 0) {
      state.SkipWithError("no window within 300 s");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
}

BENCHMARK(BM_VelmoraLongPage)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VelmoraBesideTheOthers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PlainWindowStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VelmoraStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: velmora_win32_bench WIN64_BUILD SAMPLE_RUN [--benchmark_... flags]");
  // Absolute: each program is started in the story's folder.
  char* build = realpath(argv[1], nullptr);
  char* story = realpath(argv[2], nullptr);
  if (build == nullptr || story == nullptr) Fail("no such folder");
  g_build = build;
  g_story = story;
  std::free(build);
  std::free(story);
  char work_template[] = "/tmp/velmora-win32-bench-XXXXXX";
  const char* work = mkdtemp(work_template);
  if (work == nullptr) Fail("no temporary folder");
  g_work = work;
  SetUp(work);
  // Once each unmeasured: the first run of a prefix loads what every later one finds ready.
  if (ShowOnce(PlainExe()) < 0 || ShowOnce(BareExe()) < 0 || ShowOnce(VelmoraExe()) < 0) {
    Fail("a program showed no window");
  }
  argv[2] = argv[0];
  int rest = argc - 2;
  benchmark::Initialize(&rest, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(g_display);
  CleanUp();
  return 0;
}
