/*
 * Runs a program as a child process with its standard input and output on two pipes, and exchanges
 * JSON-RPC messages with it in Content-Length frames. SendRaw and Next share `buffer_`: SendRaw
 * appends output that arrives while it writes, and Next takes whole messages off the front.
 * WaitFor builds on Next and puts the messages it passes over into `seen`, which Next itself does
 * not consult. ReplyTo and DiagnosticsFor are filters over WaitFor. Wait reaps the child and
 * resets `pid_`, so that the destructor does not signal a process that is gone.
 */
#include "lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <stdexcept>

namespace velmora::testing {

LspClient::LspClient(const std::vector<std::string>& command) {
  int in[2];
  int out[2];
  // The copies dup2 makes on 0 and 1 lose the close-on-exec flag, while the originals close at
  // execv. Otherwise the server would hold the write end of its own input and never see that input
  // end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // execv needs a null-terminated array and does no PATH search, so the first element of
    // `command` must be a path.
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_ = in[1];
  from_ = out[0];
  // A write takes what the pipe has room for, so that SendRaw can read between writes.
  ::fcntl(to_, F_SETFL, O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  if (to_ >= 0) ::close(to_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (from_ >= 0) ::close(from_);
}

void LspClient::SendRaw(std::string_view bytes) {
  // What the server says meanwhile is read as it comes, as an editor's client
  // does: a server that writes while its input is full would otherwise wait
  // on this client forever, and this client on it.
  bool reading = true;
  while (!bytes.empty()) {
    // poll skips a negative descriptor, so output that has ended does not wake this loop again and
    // again.
    pollfd fds[2] = {{to_, POLLOUT, 0}, {reading ? from_ : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A hang-up is read as well: bytes may still be left in the pipe, and only a read of 0 marks
    // the end.
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char block[65536];
      const ssize_t n = ::read(from_, block, sizeof block);
      if (n > 0) buffer_.append(block, static_cast<std::size_t>(n));
      if (n == 0) reading = false;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return;  // the server is gone; what it said is still read
    if ((fds[0].revents & POLLOUT) == 0) continue;
    const ssize_t n = ::write(to_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    // A write may take only a part: if 65,536 of 100,000 bytes go, the other 34,464 wait for the
    // next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void LspClient::Send(const Json& message) {
  // The length counts the bytes of the UTF-8 text, not its characters: 北 counts as 3.
  const std::string body = message.dump();
  SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

int LspClient::Request(const std::string& method, Json params) {
  const int id = next_id_++;
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  return id;
}

void LspClient::Notify(const std::string& method, Json params) {
  Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void LspClient::NotifyAtOnce(const std::vector<std::pair<std::string, Json>>& notifications) {
  std::string bytes;
  for (const auto& [method, params] : notifications) {
    const std::string body = Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump();
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // The limit covers all the frames together, headers included, and is checked before anything is
  // sent.
  if (bytes.size() > PIPE_BUF) throw std::length_error("more than a pipe writes at once");
  SendRaw(bytes);
}

std::optional<LspClient::Json> LspClient::Next(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const std::size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      // For "Content-Length: 2", a blank line and "{}", `at` is 0 and `end` is 17, so the digits
      // are the one character at 16, and the message is whole at 17 + 4 + 2 = 23 bytes.
      const std::size_t at = buffer_.find("Content-Length: ");
      const std::size_t size = std::stoul(buffer_.substr(at + 16, end - at - 16));
      if (buffer_.size() >= end + 4 + size) {
        Json message = Json::parse(buffer_.substr(end + 4, size));
        buffer_.erase(0, end + 4 + size);
        return message;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked only after the buffer, so a whole message already held is returned even with no time
    // left. A partial one stays for the next call.
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{from_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char block[65536];
    const ssize_t n = ::read(from_, block, sizeof block);
    if (n <= 0) return std::nullopt;
    buffer_.append(block, static_cast<std::size_t>(n));
  }
}

std::optional<LspClient::Json> LspClient::WaitFor(const std::function<bool(const Json&)>& match,
                                                  std::chrono::milliseconds wait) {
  for (auto it = seen.begin(); it != seen.end(); ++it) {
    if (match(*it)) {
      Json found = std::move(*it);
      seen.erase(it);
      return found;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto message = Next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!message) return std::nullopt;
    if (match(*message)) return message;
    seen.push_back(std::move(*message));
  }
  return std::nullopt;
}

LspClient::Json LspClient::ReplyTo(int id) {
  // A request from the server may carry the same id as one of ours, but it has a method, which a
  // reply lacks.
  const auto reply = WaitFor([id](const Json& m) { return !m.contains("method") && m.value("id", Json()) == id; });
  return reply ? *reply : Json();
}

std::optional<LspClient::Json> LspClient::DiagnosticsFor(const std::string& uri, std::int64_t version,
                                                         std::chrono::milliseconds wait) {
  const auto found = WaitFor(
      [&](const Json& m) {
        // A message without a version counts as -1, so it matches only when no version is asked
        // for.
        return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri &&
               (version < 0 || m["params"].value("version", std::int64_t{-1}) >= version);
      },
      wait);
  if (!found) return std::nullopt;
  return (*found)["params"]["diagnostics"];
}

int LspClient::Wait() {
  if (pid_ <= 0) return -1;
  // A server that does not end is a failure, never a hung test.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    ::usleep(10'000);
  }
  pid_ = -1;
  // A server ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int LspClient::CloseAndWait() {
  if (to_ >= 0) ::close(to_);
  // Keeps the destructor from closing this descriptor number a second time.
  to_ = -1;
  return Wait();
}

}  // namespace velmora::testing
