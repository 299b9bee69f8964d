// The language server's dispatch, driven in-process: what it answers to each
// message by its place in the session, without a program or a pipe between.
#include "tools/lsp/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora::lsp {
namespace {

using Json = nlohmann::json;

// The options of a server that only checks, without exploring.
ServerOptions Unexplored() {
  ServerOptions options;
  options.explore = false;
  return options;
}

// A server without exploration, and what it sent, each message parsed.
class Session {
 public:
  Session()
      : server_(
            [this](std::string_view frame) {
              sent_.push_back(Json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
              return true;
            },
            Unexplored()) {}

  // Feeds one message, framed, and returns what the server sent for it.
  std::vector<Json> Send(const Json& message) {
    const std::string body = message.dump();
    sent_.clear();
    server_.Feed("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return sent_;
  }
  std::vector<Json> Request(int id, const std::string& method, const Json& params = Json::object()) {
    return Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  std::vector<Json> Notify(const std::string& method, const Json& params = Json::object()) {
    return Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  void Initialize() {
    Request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}});
    Notify("initialized");
  }
  const Server& server() const { return server_; }

 private:
  std::vector<Json> sent_;
  Server server_;
};

// The error code of the one reply in `sent`, or 0 for a result.
int ErrorOf(const std::vector<Json>& sent) {
  EXPECT_EQ(sent.size(), 1u);
  if (sent.empty()) return 1;
  return sent[0].contains("error") ? sent[0]["error"]["code"].get<int>() : 0;
}

// Each request answered by where the session is: before initialize, after it
// and after shutdown; a request the server does not know, or one that is
// no request, gets the protocol's error; a notification gets no answer.
TEST(ServerDispatch, AnswersEachMessageByWhereTheSessionIs) {
  Session s;
  EXPECT_EQ(ErrorOf(s.Request(7, "textDocument/hover")), -32002) << "not initialized yet";
  EXPECT_TRUE(s.Notify("textDocument/didOpen").empty());
  s.Initialize();
  const struct {
    Json message;
    int error;
  } cases[] = {
      {{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "no/such"}}, -32601},
      {{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/hover"}, {"params", 5}}, -32602},
      {{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "textDocument/hover"}, {"params", Json::object()}}, -32602},
      {{{"jsonrpc", "1.0"}, {"id", 5}, {"method", "shutdown"}}, -32600},
      {{{"jsonrpc", "2.0"}, {"id", Json::array()}, {"method", "shutdown"}}, -32600},
      {Json::array({1, 2}), -32600},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(s.Send(c.message)), c.error) << c.message.dump();
  EXPECT_TRUE(s.Notify("no/such").empty()) << "a notification the server does not know is let be";
  const std::vector<Json> shut = s.Request(9, "shutdown", nullptr);
  ASSERT_EQ(shut.size(), 1u);
  EXPECT_TRUE(shut[0].contains("result") && shut[0]["result"].is_null());
  EXPECT_EQ(ErrorOf(s.Request(10, "textDocument/hover")), -32600) << "shut down";
  EXPECT_FALSE(s.server().done());
  s.Notify("exit");
  EXPECT_TRUE(s.server().done());
  EXPECT_EQ(s.server().exit_status(), 0);
}

// Exit without shutdown is a failure the status tells; a body that is not
// JSON, or nests past any message of the protocol, is refused with no id.
TEST(ServerDispatch, RefusesWhatIsNoMessageAndExitsOneWithoutShutdown) {
  Session s;
  s.Initialize();
  const struct {
    std::string body;
    int error;
  } cases[] = {
      {"{not json", -32700},
      {std::string(100, '[') + std::string(100, ']'), -32600},
  };
  for (const auto& c : cases) {
    std::vector<Json> got;
    Server raw(
        [&](std::string_view frame) {
          got.push_back(Json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
          return true;
        },
        Unexplored());
    raw.Feed("Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
    ASSERT_EQ(got.size(), 1u) << c.body.substr(0, 20);
    EXPECT_EQ(got[0]["error"]["code"], c.error);
    EXPECT_TRUE(got[0]["id"].is_null());
  }
  s.Notify("exit");
  EXPECT_TRUE(s.server().done());
  EXPECT_EQ(s.server().exit_status(), 1);
}

}  // namespace
}  // namespace velmora::lsp
