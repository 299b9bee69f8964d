#pragma once

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::lsp {

// One exploration of a story's text, as it stood at one generation.
struct ExploreJob {
  std::string root;
  std::uint64_t generation = 0;
  std::shared_ptr<const std::string> table;              // the move table's bytes, which nobody changes
  std::map<std::string, std::string, std::less<>> open;  // detail texts open in the editor, by id
  std::string folder;                                    // the working folder the reproduction lines name
  ExploreBudget budget;
};

// What one exploration found: what playing the text as it stood found, and
// what that follows from, over its own story, which it outlives. No
// analysis when it was cancelled.
struct ExploreOutcome {
  std::string root;
  std::uint64_t generation = 0;
  std::unique_ptr<MemoryStory> story;
  std::unique_ptr<Analysis> analysis;
};

// Explores stories on a thread of its own, one job at a time. A new job for
// a story cancels the one running or waiting for it. `done` is called on the
// worker's thread after each outcome is ready to Take.
class ExploreWorker {
 public:
  explicit ExploreWorker(std::function<void()> done);
  ~ExploreWorker();
  ExploreWorker(const ExploreWorker&) = delete;
  ExploreWorker& operator=(const ExploreWorker&) = delete;

  void Start(ExploreJob job);
  // Drops the story's waiting job and stops its running one; neither reports,
  // and what its jobs found and was not taken yet is dropped too.
  void Cancel(const std::string& root);
  std::vector<ExploreOutcome> Take();

 private:
  void Run();

  std::function<void()> done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ExploreJob> waiting_;
  std::string running_root_;
  std::shared_ptr<std::atomic<bool>> running_cancel_;
  std::vector<ExploreOutcome> outcomes_;
  bool stopping_ = false;
  std::thread thread_;
};

// Explores `job` at once on this thread, its texts taken over by the story; for the worker and for tests.
ExploreOutcome ExploreNow(ExploreJob job, const std::atomic<bool>* cancel);

}  // namespace velmora::lsp
