#pragma once

#include "tools/analysis/diagnostics.h"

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
  std::string table;                                     // the move table's bytes
  std::map<std::string, std::string, std::less<>> open;  // detail texts open in the editor, by id
  std::string folder;                                    // the working folder the reproduction lines name
  std::size_t max_states = 0;
};

// One choice on the way to a finding: the entry taken, where its record is.
struct ExploreStep {
  std::uint32_t line = 0;   // the record shown when it was taken, from 1
  std::uint32_t field = 0;  // the entry's name field
  std::string text;         // UTF-8
};

struct ExploreFinding {
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  Severity severity = Severity::kNote;
  std::string check;
  std::string text;
  std::string repro;
  std::vector<ExploreStep> steps;
};

struct ExploreOutcome {
  std::string root;
  std::uint64_t generation = 0;
  std::vector<ExploreFinding> findings;
  std::size_t states = 0;
  bool stopped = false;  // the bound on states was reached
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
  // Drops the story's waiting job and stops its running one; neither reports.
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

// Explores `job` at once on this thread; for the worker and for tests.
ExploreOutcome ExploreNow(const ExploreJob& job, const std::atomic<bool>* cancel);

}  // namespace velmora::lsp
