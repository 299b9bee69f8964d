#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::testing {

// A language server client for the tests: it starts the real program on
// pipes, frames what it sends and reads back whole messages with a deadline.
class LspClient {
 public:
  using Json = nlohmann::json;
  // A guard, not a measure: what is waited for fails the test only if it never comes.
  static constexpr std::chrono::milliseconds kWait{120'000};

  explicit LspClient(const std::vector<std::string>& command);
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  void SendRaw(std::string_view bytes);
  void Send(const Json& message);
  // Sends a request and returns its id.
  int Request(const std::string& method, Json params);
  void Notify(const std::string& method, Json params);
  // Sends notifications, each a method and its params, in one write, which
  // the server reads at once: a pipe never splits a write of PIPE_BUF bytes or less.
  void NotifyAtOnce(const std::vector<std::pair<std::string, Json>>& notifications);
  // The next message the server sends, or nothing once it ends or the time is up.
  std::optional<Json> Next(std::chrono::milliseconds wait = kWait);
  // The reply to request `id`; messages before it are kept in `seen`.
  Json ReplyTo(int id);
  // The first message, seen or next, that `match` accepts; it is taken out of `seen`.
  std::optional<Json> WaitFor(const std::function<bool(const Json&)>& match, std::chrono::milliseconds wait = kWait);
  // The next diagnostics published for `uri`, for its version `version` or later when one is given.
  std::optional<Json> DiagnosticsFor(const std::string& uri, std::int64_t version = -1,
                                     std::chrono::milliseconds wait = kWait);
  // Closes the server's input and waits for it: its exit status, or -1.
  int CloseAndWait();
  int Wait();

  std::vector<Json> seen;

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int next_id_ = 1;
  std::string buffer_;
};

}  // namespace velmora::testing
