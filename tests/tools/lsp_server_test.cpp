// The language server in this process, fed the client's messages in the reads
// the test cuts them into, each exploration's outcome held until the test
// takes it: what the server publishes must not depend on either.
#include "tools/lsp/json_rpc.h"
#include "tools/lsp/server.h"
#include "tools/lsp/story_files.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::lsp {
namespace {

using Json = nlohmann::json;

// A guard, not a measure: an exploration that never reports fails the test.
constexpr std::chrono::seconds kGuard{120};

// The hall leads to an ending and into a side room with no way out.
constexpr const char* kSaved =
    "000,,000,,Go,001,none,001,Side,002,none,002,mend\r\n001,,001,,mend\r\n002,,002,,Wait,002,none,002,mend\r\n";

class HeldServer {
 public:
  HeldServer()
      : server_([this](std::string_view frame) { return Sent(frame); }, ServerOptions(), [this] { Explored(); }) {
    Read({Request("initialize", {{"capabilities", Json::object()}}), Notification("initialized", Json::object())});
  }

  // The messages as one read of the client's bytes; then the explorations due are started.
  void Read(const std::vector<Json>& messages) {
    std::string bytes;
    for (const Json& m : messages) bytes += Framed(m.dump());
    server_.Feed(bytes);
    server_.RunDue(Server::Clock::now());
  }
  // Waits until one more exploration has finished; its outcome is not taken.
  bool WaitExplored() {
    std::unique_lock lock(mutex_);
    if (!explored_.wait_for(lock, kGuard, [&] { return finished_ > 0; })) return false;
    --finished_;
    return true;
  }
  void Take() { server_.TakeOutcomes(); }

  // The last diagnostics published for `uri`, with its version.
  Json LastDiagnostics(const std::string& uri) const {
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
      if ((*it).value("method", "") == "textDocument/publishDiagnostics" && (*it)["params"]["uri"] == uri) {
        return (*it)["params"];
      }
    }
    return nullptr;
  }
  const std::vector<Json>& sent() const { return sent_; }

  static Json Request(const std::string& method, Json params) {
    return {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
  }
  static Json Notification(const std::string& method, Json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  }

 private:
  bool Sent(std::string_view frame) {
    sent_.push_back(Json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
    return true;
  }
  void Explored() {
    const std::lock_guard lock(mutex_);
    ++finished_;
    explored_.notify_all();
  }

  std::vector<Json> sent_;
  std::mutex mutex_;
  std::condition_variable explored_;
  int finished_ = 0;
  Server server_;  // last: its explorer reports to the members above until it is gone
};

class LspServer : public ::testing::Test {
 protected:
  LspServer() {
    story_.WriteMoves(kSaved);
    for (const char* id : {"000", "001", "002"}) story_.WriteDetail(id, "text\r\n");
  }

  Json Open(const std::string& text) const { return Open(uri_, text); }
  static Json Open(const std::string& uri, const std::string& text) {
    return HeldServer::Notification(
        "textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "velmora"}, {"version", 1}, {"text", text}}}});
  }
  Json Change(int version, const std::string& text) const {
    return HeldServer::Notification("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", version}}},
                                                               {"contentChanges", Json::array({{{"text", text}}})}});
  }
  Json Save() const { return Save(uri_); }
  static Json Save(const std::string& uri) {
    return HeldServer::Notification("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  }
  Json Close() const { return HeldServer::Notification("textDocument/didClose", {{"textDocument", {{"uri", uri_}}}}); }

  // What a server that has only opened the saved table shows once it is explored.
  Json OpenedAndExplored() const {
    HeldServer server;
    server.Read({Open(kSaved)});
    EXPECT_TRUE(server.WaitExplored());
    server.Take();
    return server.LastDiagnostics(uri_);
  }

  testing::TempStory story_;
  std::string uri_ = UriOfPath((story_.root() / "text/move/mo_000.txt").string());
};

// The table opened and saved, then a line typed above every record and the
// side room given a way out, then both undone: the save's exploration is of
// the text saved, and what the last text shows is the same whichever messages
// one read holds and whenever the exploration's outcome is taken.
TEST_F(LspServer, PublishesTheSameWhateverTheReadsAndWhenTheExplorationIsTaken) {
  std::string typed = std::string("\r\n") + kSaved;
  typed.replace(typed.find("Wait,002,none,002"), 17, "Wait,001,none,001");
  const std::vector<Json> messages = {Open(kSaved), Save(), Change(3, typed), Change(4, kSaved)};
  struct Step {
    std::vector<int> read;  // of `messages`
    bool explores;          // an exploration follows the read, and is waited for
    bool take;              // its outcome, and any held before, are taken then
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } runs[] = {
      {"a read each, each outcome taken at once", {{{0}, true, true}, {{1}, true, true}, {{2}, false, false}, {{3}, false, false}}},
      {"the save read with the keystroke after it", {{{0}, true, true}, {{1, 2}, true, false}, {{3}, false, true}}},
      {"all in one read, the outcome taken before the last keystroke",
       {{{0, 1, 2}, true, true}, {{3}, false, false}}},
      {"all in one read", {{{0, 1, 2, 3}, true, true}}},
  };
  Json first;
  for (const auto& run : runs) {
    HeldServer server;
    for (const Step& step : run.steps) {
      std::vector<Json> read;
      for (const int m : step.read) read.push_back(messages[m]);
      server.Read(read);
      if (step.explores) {
        ASSERT_TRUE(server.WaitExplored()) << run.name;
      }
      if (step.take) server.Take();
    }
    server.Take();
    const Json last = server.LastDiagnostics(uri_);
    ASSERT_EQ(last["version"], 4) << run.name;
    if (first.is_null()) {
      first = last;
      // Explored at the save, two texts ago: the side room has no way out.
      bool locked = false;
      for (const Json& d : first["diagnostics"]) {
        locked = locked || (d["code"] == "no-way-out" && d["source"] == "velmora explore, last save");
      }
      EXPECT_TRUE(locked) << first.dump();
    }
    EXPECT_EQ(last, first) << run.name;
  }
}

// An exploration that finished while its story was closed is not of the
// story opened again after, nor after shutdown of any story.
TEST_F(LspServer, DropsTheExplorationsOfAStoryClosedOrShutDown) {
  const Json expected = OpenedAndExplored();
  {
    HeldServer server;
    // Typed and saved: the exploration is of a later text than the next open's first.
    server.Read({Open(kSaved), Change(2, kSaved), Change(3, kSaved), Save()});
    ASSERT_TRUE(server.WaitExplored());
    server.Read({Close(), Open(kSaved)});
    ASSERT_TRUE(server.WaitExplored());
    server.Take();
    EXPECT_EQ(server.LastDiagnostics(uri_), expected);
  }
  HeldServer server;
  server.Read({Open(kSaved)});
  ASSERT_TRUE(server.WaitExplored());
  server.Read({HeldServer::Request("shutdown", nullptr)});
  const std::size_t replied = server.sent().size();
  server.Take();
  EXPECT_EQ(server.sent().size(), replied) << server.sent().back().dump();
}

// The start of the no-way-out finding explored in `published`, and its source; null when there is none.
Json NoWayOut(const Json& published) {
  for (const Json& d : published["diagnostics"]) {
    if (d["code"] == "no-way-out") return {d["range"]["start"], d["source"]};
  }
  return nullptr;
}

// A table not open is read again at a save: what was explored of it is of
// the text it was, shown on the records of the same moves now, until the
// save's own exploration is taken.
TEST_F(LspServer, ATableReadAgainAtASaveShowsWhatWasExploredAsFromTheLastSave) {
  const std::string detail = UriOfPath((story_.root() / "text/detail_m/dm_000.txt").string());
  HeldServer server;
  server.Read({Open(detail, "text\r\n")});
  ASSERT_TRUE(server.WaitExplored());
  server.Take();
  EXPECT_EQ(NoWayOut(server.LastDiagnostics(uri_)), (Json{{{"line", 0}, {"character", 26}}, "velmora explore"}));
  story_.WriteMoves(std::string("009,,000,,mend\r\n") + kSaved);
  server.Read({Save(detail)});
  EXPECT_EQ(NoWayOut(server.LastDiagnostics(uri_)),
            (Json{{{"line", 1}, {"character", 26}}, "velmora explore, last save"}));
}

}  // namespace
}  // namespace velmora::lsp
