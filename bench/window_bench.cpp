#include "peak_memory.h"

#include "window/tdesktop.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::bench {
namespace {

// What one page's detail text holds.
enum PageShape : int64_t {
  kOneLine = 0,     // one line of Japanese, no line end at all
  kEmptyLines = 1,  // nothing but CR LF: the most lines for its size
};

// A story of one page, move 000, whose detail text is `bytes` bytes of `shape`; written once
// into a temporary folder and kept for the run.
const std::filesystem::path& PageStory(std::size_t bytes, PageShape shape) {
  static std::map<std::pair<std::size_t, PageShape>, std::filesystem::path> stories;
  auto found = stories.find({bytes, shape});
  if (found != stories.end()) return found->second;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-page-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path root(pattern);
  std::filesystem::create_directories(root / "text" / "move");
  std::filesystem::create_directories(root / "text" / "detail_m");
  std::filesystem::create_directories(root / "work");
  std::ofstream(root / "text" / "move" / "mo_000.txt", std::ios::binary) << "000,,000,,mend\r\n";
  // 灯 in CP932, or a line end.
  const std::string unit = shape == kOneLine ? "\x93\x94" : "\r\n";
  std::string block;
  for (std::size_t i = 0; i < (std::size_t{1} << 20) / unit.size(); ++i) block += unit;
  std::ofstream detail(root / "text" / "detail_m" / "dm_000.txt", std::ios::binary);
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t take = std::min(left, block.size());
    detail.write(block.data(), static_cast<std::streamsize>(take));
    left -= take;
  }
  detail.close();
  if (!detail) throw std::runtime_error("could not write the page's detail text");
  return stories.emplace(std::pair{bytes, shape}, root / "work").first->second;
}

// Closes each box the moment it is shown, as a reader's Enter would, and counts them.
class BoxDismisser : public QObject {
 public:
  BoxDismisser() { qApp->installEventFilter(this); }
  ~BoxDismisser() override { qApp->removeEventFilter(this); }
  BoxDismisser(const BoxDismisser&) = delete;
  BoxDismisser& operator=(const BoxDismisser&) = delete;
  int boxes() const { return boxes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) {
      ++boxes_;
      QTimer::singleShot(0, box, [box] { box->done(0); });
    }
    return false;
  }

 private:
  int boxes_ = 0;
};

// Whether the text area has painted since it was made.
class PaintWatch : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The reader's start on a page of `bytes` bytes, from the window's creation (which goes to
// move 000 and loads its detail text) to its text area's first paint, as main() does it.
// A page past the text area's limit shows its error box first, closed at once.
void BM_FirstPaint(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path& work = PageStory(bytes, static_cast<PageShape>(state.range(1)));
  int boxes = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    PeakMemory::Reset();
    BoxDismisser dismisser;
    PaintWatch watch;
    {
      Tdesktop window(work.string());
      auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo_desktop"));
      memo->viewport()->installEventFilter(&watch);
      window.show();
      while (!watch.painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      state.PauseTiming();
      peak = std::max(peak, PeakMemory::SinceReset());
    }
    QApplication::processEvents();
    state.ResumeTiming();
    boxes = dismisser.boxes();
  }
  state.counters["error_boxes"] = boxes;
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

constexpr int64_t kMiB = 1 << 20;
BENCHMARK(BM_FirstPaint)
    ->ArgNames({"bytes", "shape"})
    ->Args({500 * kMiB, kOneLine})
    ->Args({500 * kMiB, kEmptyLines})
    ->Args({16 * kMiB - 2, kOneLine})
    ->Args({16 * kMiB - 2, kEmptyLines})
    ->Args({1 * kMiB, kOneLine})
    ->Args({64 * 1024, kOneLine})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace velmora::bench

int main(int argc, char** argv) {
  // The window without a screen, unless one is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
