// velmora-lsp: the checker, the map's questions and the detail texts inside
// the author's editor, over the language server protocol on stdin and stdout.
#include "display/visible_text.h"
#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "tools/cli/file_system.h"
#include "tools/cli/input_wait.h"
#include "tools/cli/output_file.h"
#include "tools/cli/terminal_output.h"
#include "tools/cli/tool_options.h"
#include "tools/lsp/server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace {

constexpr const char kUsage[] =
    "usage: velmora-lsp [--stdio] [--log FILE]\n"
    "       velmora-lsp --version\n"
    "A language server for Velmora stories: an editor starts it and speaks the language\n"
    "server protocol with it on standard input and output. It checks the move table\n"
    "(…/text/move/mo_000.txt) and the detail texts (…/text/detail_m/dm_*.txt) of every\n"
    "story whose files the editor opens, as the author types, and answers go to\n"
    "definition, references, hover, symbols, completion and quick fixes.\n"
    "  --stdio     talk on standard input and output (the only way, and the default)\n"
    "  --log FILE  write a log of the messages to FILE ('-' for standard error);\n"
    "              without it nothing is written to standard error. Never a story's\n"
    "              file: nothing in any story's text/ folder, and none of the files of\n"
    "              the story found from the folder the server starts in (the server\n"
    "              cannot know the stories an editor will open)\n"
    "  --version   print the version\n"
    "Exit status: 0 after the client's shutdown and exit, 1 when the client exits without\n"
    "shutdown, its input ends first or the output fails, 2 for bad options.\n";

// Writes all of `bytes` to `fd`; false when a write fails.
bool Written(int fd, std::string_view bytes) { return velmora::WriteAll(fd, bytes) == 0; }

// The log, added to: never a story's file, neither one of the story of the
// folder the server was started in nor anything in any story's text/
// folder, which a log appended to would spoil. Nothing when it cannot be
// one, having said why.
bool OpenLog(const std::string& path, std::optional<velmora::AppendingFile>& log) {
  using namespace velmora;
  const DiskStory here;
  const MemoryStory story(here);
  OutputRules rules = StoryOutputRules(here, story.table_opened() ? &story.table() : nullptr);
  rules.no_story_text_anywhere = true;
  log.emplace(path, std::move(rules));
  if (log->fd() >= 0) return true;
  const std::string why = !log->refusal().empty() ? log->refusal() : std::strerror(log->error());
  SayLine("velmora-lsp", "cannot write the log to '" + PictureControls(path) + "': " + why);
  return false;
}

// Feeds the server what the editor sends and runs its due work, until it is
// done; `wait` rings when its workers are finished.
void Serve(velmora::lsp::Server& server, velmora::InputWait& wait) {
  std::string block(64 * 1024, '\0');
  while (!server.done()) {
    const auto now = velmora::lsp::Server::Clock::now();
    const auto due = server.RunDue(now);
    int timeout = -1;
    if (due) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now).count();
      timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    }
    const velmora::InputWait::Ready ready = wait.Wait(timeout);
    if (ready.rung) server.TakeOutcomes();
    if (ready.input) {
      int error = 0;
      const long n = velmora::ReadSome(0, block.data(), block.size(), error);
      if (n <= 0) {
        server.EndOfInput();
      } else {
        server.Feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
      }
    }
  }
}

// Runs a server on standard input and output, logging to `log_fd` (-1 for
// none, given up if a write to it fails); returns its exit status.
int RunServer(int log_fd) {
  using namespace velmora;
  std::optional<InputWait> wait;
  try {
    wait.emplace();
  } catch (const std::system_error& e) {
    SayLine("velmora-lsp", std::string("cannot wait on its input: ") + std::strerror(e.code().value()));
    return kExitCannot;
  }
  lsp::Server server([](std::string_view frame) { return Written(1, frame); }, lsp::ServerOptions(),
                     [&wait] { wait->Ring(); });
  if (log_fd >= 0) {
    server.SetLog([&log_fd](std::string_view line) {
      if (log_fd < 0) return;
      std::string text = "velmora-lsp: ";
      text.append(line).push_back('\n');
      // A log that fails is given up, never waited on.
      if (!Written(log_fd, text)) log_fd = -1;
    });
  }
  Serve(server, *wait);
  return server.exit_status();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  // Before the wake pipe is made: it must not take a closed standard descriptor's number.
  ReserveStandardStreams();
  GuardStandardError();
  const ToolOptions options(argc, argv, {"--help", "--stdio", "--version"}, {"--log"});
  if (const auto status = EarlyExit("velmora-lsp", options, kUsage)) return *status;
  if (options.folder_given()) {
    std::cerr << "velmora-lsp: -C is not for the server: it finds each story from the files the editor opens\n"
              << kUsage;
    return kExitCannot;
  }
  if (options.has("--version")) {
    const bool written = Written(1, "velmora-lsp " VELMORA_VERSION "\n");
    return written && CloseFile(1) == 0 ? kExitClean : kExitFound;
  }
  std::optional<AppendingFile> log;
  int log_fd = -1;
  if (const auto path = options.value("--log"); path && *path == "-") {
    log_fd = 2;
  } else if (path) {
    if (!OpenLog(*path, log)) return kExitCannot;
    log_fd = log->fd();
  }
  std::signal(SIGPIPE, SIG_IGN);
  int status = RunServer(log_fd);
  if (CloseFile(1) != 0) status = std::max(status, static_cast<int>(kExitFound));
  if (log && !log->Close()) status = std::max(status, static_cast<int>(kExitFound));
  return status;
}
