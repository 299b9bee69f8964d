#include "tools/lsp/explore_worker.h"

#include "display/display_text.h"
#include "engine/error.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"
#include "engine/move_table.h"
#include "engine/window_ops.h"
#include "tools/analysis/explorer.h"
#include "tools/lsp/story_files.h"

#include <algorithm>

namespace velmora::lsp {
namespace {

// The detail texts of a job: those open in the editor, else the story's files.
MemoryStory::DetailSource SourceOf(const ExploreJob& job) {
  return [&job](std::string_view id) {
    if (const auto it = job.open.find(id); it != job.open.end()) return it->second;
    if (!InsideDetailFolder(id)) throw IoError(IoCause::kPathNotFound, ENOENT, DetailFile(job.root, id));
    return ReadStoryFile(DetailFile(job.root, id));
  };
}

// A window that takes the entry it is told to.
class ReplayWindow : public WindowOps {
 public:
  void SetMemoText(std::string_view) override {}
  void ClearNames() override { names.clear(); }
  void AppendName(std::string_view name) override { names.emplace_back(name); }
  std::string NamesText() const override {
    return pick >= 0 && static_cast<std::size_t>(pick) < names.size() ? names[static_cast<std::size_t>(pick)] : "";
  }
  int NamesIndex() const override { return pick; }
  void ShowMessage(std::string_view) override {}

  std::vector<std::string> names;
  int pick = -1;
};

// Plays `choices` from start-up and says where each was taken.
std::vector<ExploreStep> Replay(MemoryStory& story, const std::vector<int>& choices) {
  ReplayWindow window;
  MoveEngine engine(window, story);
  std::vector<ExploreStep> steps;
  std::uint32_t shown = 0;
  const auto show = [&](std::string_view id) {
    const MoveTable::Move move = story.table().FindMove(id);
    if (move.first != MoveTable::kNone) shown = move.last + 1;
  };
  try {
    engine.Start();
    show(kFirstMove);
    for (std::size_t k = 0; k < choices.size(); ++k) {
      const int c = choices[k];
      if (c < 0 || c >= engine.menu_count()) break;
      const TDataMenu& entry = engine.data_menu()[static_cast<std::size_t>(c)];
      steps.push_back({shown, static_cast<std::uint32_t>(5 + 4 * c),
                       "choice " + std::to_string(k + 1) + ": entry " + std::to_string(c + 1) + " ('" +
                           DisplayText(entry.name) + "')"});
      const std::string target = entry.move;
      window.pick = c;
      engine.TakeEntry();
      show(target);
    }
  } catch (const Error&) {
    // The last step taken is the one that raised: it is already listed.
  }
  return steps;
}

}  // namespace

ExploreOutcome ExploreNow(const ExploreJob& job, const std::atomic<bool>* cancel) {
  ExploreOutcome outcome{job.root, job.generation, {}, 0, false};
  MemoryStory story(SourceOf(job), job.table);
  ExploreOptions options;
  options.max_states = job.max_states;
  options.folder = job.folder;
  options.cancel = cancel;
  Diagnostics found;
  const ExploreResult result = Explore(story, options, &found);
  if (result.cancelled) return outcome;
  outcome.states = result.states;
  outcome.stopped = result.stopped;
  found.Sort();
  for (const Diagnostic& d : found.all()) {
    ExploreFinding f{d.line, d.field, d.severity, std::string(d.check), std::string(d.text), d.repro, {}};
    if (!d.repro.empty()) f.steps = Replay(story, d.choices);
    outcome.findings.push_back(std::move(f));
  }
  return outcome;
}

ExploreWorker::ExploreWorker(std::function<void()> done) : done_(std::move(done)), thread_([this] { Run(); }) {}

ExploreWorker::~ExploreWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    if (running_cancel_) running_cancel_->store(true);
  }
  wake_.notify_all();
  thread_.join();
}

void ExploreWorker::Start(ExploreJob job) {
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [&](const ExploreJob& j) { return j.root == job.root; });
    if (running_cancel_ && running_root_ == job.root) running_cancel_->store(true);
    waiting_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void ExploreWorker::Cancel(const std::string& root) {
  const std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [&](const ExploreJob& j) { return j.root == root; });
  if (running_cancel_ && running_root_ == root) running_cancel_->store(true);
}

std::vector<ExploreOutcome> ExploreWorker::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(outcomes_, {});
}

void ExploreWorker::Run() {
  for (;;) {
    ExploreJob job;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_root_ = job.root;
      running_cancel_ = cancel;
    }
    ExploreOutcome outcome;
    bool reported = false;
    try {
      outcome = ExploreNow(job, cancel.get());
      reported = true;
    } catch (const std::exception&) {
      // A story the engine cannot read at all has nothing to explore.
    }
    {
      const std::lock_guard lock(mutex_);
      running_cancel_.reset();
      running_root_.clear();
      if (!reported || cancel->load()) continue;
      outcomes_.push_back(std::move(outcome));
    }
    done_();
  }
}

}  // namespace velmora::lsp
