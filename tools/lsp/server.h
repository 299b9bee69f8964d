#pragma once

#include "tools/analysis/explorer.h"
#include "tools/lsp/explore_worker.h"
#include "tools/lsp/json_rpc.h"
#include "tools/lsp/navigation.h"
#include "tools/lsp/story_files.h"
#include "tools/lsp/text_document.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class MemoryStory;
}

namespace velmora::lsp {

struct ServerOptions {
  // Exploration runs on a thread of its own; without it only the static checks run.
  bool explore = true;
  // A message body larger than this is refused.
  std::size_t max_message = std::size_t{1} << 30;
  // Each exploration's budget, unless the client's initializationOptions say otherwise.
  ExploreBudget budget;
};

// The language server: it reads the client's bytes, answers every request,
// keeps the open documents and the stories they belong to, and publishes
// their findings. It runs on one thread; only exploration runs beside it.
class Server {
 public:
  using Clock = std::chrono::steady_clock;
  // Writes a framed message; false when the output failed.
  using Send = std::function<bool(std::string_view frame)>;
  using Log = std::function<void(std::string_view line)>;

  // `wake` is called on the explorer's thread when outcomes wait to be taken.
  Server(Send send, ServerOptions options, std::function<void()> wake = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void SetLog(Log log) { log_ = std::move(log); }

  // Handles the client's next bytes: every message they complete is answered
  // and the findings of every story they change are published.
  void Feed(std::string_view bytes);
  // The client's input has ended.
  void EndOfInput();
  // Publishes the explorations that have finished.
  void TakeOutcomes();
  // Starts the explorations whose time has come; when the next one is due.
  std::optional<Clock::time_point> RunDue(Clock::time_point now);

  // Whether the server is done: the client said exit, its input ended, or the output failed.
  bool done() const { return done_; }
  // The exit status: 0 after shutdown and exit, 1 otherwise.
  int exit_status() const { return exit_status_; }

 private:
  struct Document {
    std::string uri;
    StoryFile file;
    TextDocument text;
    std::int64_t version = 0;
  };
  struct StoryState;

  void Handle(const std::string& body);
  nlohmann::json Dispatch(const std::string& method, const nlohmann::json& params, bool request);
  nlohmann::json Initialize(const nlohmann::json& params);
  // "Play from here" and the play pane's command.
  nlohmann::json ExecuteCommand(const nlohmann::json& params);
  nlohmann::json Playthrough(const nlohmann::json& argument);
  // The story's view for playing: its table as last checked, open or not.
  static StoryView PlayView(StoryState& story);
  // Plays the story's pane again if its text changed since, and sends it if what it shows changed.
  void RefreshPane(StoryState& story);
  // What the story's last exploration found, when one has finished.
  static const ExploreResult* ExploredOf(const StoryState& story);
  void DidOpen(const nlohmann::json& params);
  void DidChange(const nlohmann::json& params);
  void DidSave(const nlohmann::json& params);
  void DidClose(const nlohmann::json& params);

  Document& OpenDocument(const nlohmann::json& params);
  StoryState& StoryOf(const std::string& root);
  // The story of an open move table, checked up to its latest text.
  StoryState& CheckedStory(Document& document);
  void MarkChanged(StoryState& story, bool explore_now);
  // Lets go of the last check, so that the next reads the table anew: before
  // an edit of the open table, whose bytes it reads in place (so that they are
  // edited there, not copied), and at a save when the table is not open.
  void DropCheck(StoryState& story);
  // A keystroke in an open detail text: that text alone is checked again.
  void MarkEdited(StoryState& story, const std::string& detail_id);
  // Checks and publishes what changed in the story since its last check.
  void Refresh(StoryState& story);
  void Check(StoryState& story);
  // Checks each detail text edited since the last check alone; returns their documents.
  std::vector<Document*> CheckEdited(StoryState& story);
  // Publishes the story's findings in every file, or in the open detail text `only`.
  void Publish(StoryState& story, const Document* only = nullptr);
  void ScheduleExplore(StoryState& story, Clock::time_point when);
  void Forget(StoryState& story);

  void Reply(const nlohmann::json& id, nlohmann::json result);
  void ReplyError(const nlohmann::json& id, ErrorCode code, const std::string& message);
  void Notify(const std::string& method, nlohmann::json params);
  void Write(const nlohmann::json& message);
  void Trace(std::string_view line) const;

  Send send_;
  ServerOptions options_;
  Log log_;
  FrameReader reader_;
  Units units_ = Units::kUtf16;
  // Where the message being handled keeps the bytes of its strings that were
  // not UTF-8 (ParseMessage), or 0.
  char32_t raw_base_ = 0;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool done_ = false;
  int exit_status_ = 1;
  std::map<std::string, std::unique_ptr<Document>> documents_;  // by URI
  std::map<std::string, std::unique_ptr<StoryState>> stories_;  // by root
  std::unique_ptr<ExploreWorker> worker_;
};

}  // namespace velmora::lsp
