/*
 * Runs story explorations in the background and hands their results back. Start queues a job, Run
 * takes it and calls ExploreNow without holding the lock, then stores the outcome and calls
 * `done_`, after which the owner collects it with Take. One mutex guards the queue, the running
 * job's root and cancel flag, and the outcomes. Cancelling a running job only sets its flag, so
 * the exploration has to notice it.
 */
#include "tools/lsp/explore_worker.h"

#include "engine/detail_text.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/lsp/story_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velmora::lsp {
namespace {

// The detail texts of a job: those open in the editor, else the story's
// files. It keeps what it needs, since the story may ask after the job is gone.
MemoryStory::DetailSource SourceOf(std::string root, std::map<std::string, std::string, std::less<>> open) {
  return [root = std::move(root), open = std::move(open)](std::string_view id) {
    if (const auto it = open.find(id); it != open.end()) return it->second;
    // An id outside the detail folder is reported as a missing file and never read from disk,
    // unless it is among the open texts.
    if (!InsideDetailFolder(id)) throw IoError(IoCause::kPathNotFound, ENOENT, DetailFile(root, id));
    return ReadDetailText(DetailFile(root, id));
  };
}

}  // namespace

ExploreOutcome ExploreNow(ExploreJob job, const std::atomic<bool>* cancel) {
  // `root` is copied because it is used again, while the open texts and the table are moved out of
  // `job`. The story lives on the heap, so its address holds for the analysis when the outcome is
  // moved.
  ExploreOutcome outcome{job.root, job.generation,
                         std::make_unique<MemoryStory>(SourceOf(job.root, std::move(job.open)), std::move(job.table)),
                         nullptr};
  AnalysisOptions options;
  options.outside_details_unread = true;
  options.exploration.budget = job.budget;
  options.exploration.folder = job.folder;
  options.exploration.cancel = cancel;
  options.exploration.event_states = true;  // for "Play from here"
  auto analysis = std::make_unique<Analysis>(AnalyseStory(*outcome.story, options));
  if (analysis->explored() != nullptr && analysis->explored()->cancelled) return outcome;
  // The server has the findings of the files from its own check of the text.
  analysis->RetainPlayed();
  outcome.analysis = std::move(analysis);
  return outcome;
}

// `thread_` is the last member declared, so the others are ready before Run touches them.
ExploreWorker::ExploreWorker(std::function<void()> done) : done_(std::move(done)), thread_([this] { Run(); }) {}

// Waits for the running exploration to stop. `done_` may still be called during the join, so
// whatever it uses must outlive the worker.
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
    // At most one job per story waits, and its replacement goes to the back of the queue. Outcomes
    // already stored stay, unlike in Cancel, so Take can return an older generation.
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
  std::erase_if(outcomes_, [&](const ExploreOutcome& o) { return o.root == root; });
}

std::vector<ExploreOutcome> ExploreWorker::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(outcomes_, {});
}

void ExploreWorker::Run() {
  for (;;) {
    ExploreJob job;
    // Each job gets a fresh flag, so cancelling one can't stop the next.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      // Set under the same lock as the pop, so Start and Cancel find a job either waiting or
      // running, never in between.
      running_root_ = job.root;
      running_cancel_ = cancel;
    }
    ExploreOutcome outcome;
    try {
      outcome = ExploreNow(std::move(job), cancel.get());
    } catch (const std::exception&) {
      // A story the engine cannot read at all has nothing to explore.
    }
    {
      const std::lock_guard lock(mutex_);
      running_cancel_.reset();
      running_root_.clear();
      // Checked under the lock that Cancel takes: an earlier Cancel shows in the flag, a later one
      // finds the outcome stored and erases it. A job that threw has no analysis and is dropped
      // here too, without a call to `done_`.
      if (!outcome.analysis || cancel->load()) continue;
      outcomes_.push_back(std::move(outcome));
    }
    // Called after the lock is released, so `done_` may itself call Take.
    done_();
  }
}

}  // namespace velmora::lsp
