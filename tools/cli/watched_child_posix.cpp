/*
 * Forks a child that reports through a pipe, which the parent polls and reads in Read. The parent
 * closes its copy of the writing end, without which the pipe would never reach its end when the
 * child exits. The child is reaped once, by Wait or the destructor, and waited_ records it:
 * afterwards Kill does nothing, as the pid may be another process's, and Wait returns a blank
 * Ending.
 */
#include "tools/cli/watched_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace velmora {

WatchedChild::WatchedChild(const std::function<void(int report)>& work) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  // What the tool has buffered is not written twice, once by each process.
  std::fflush(nullptr);
  // Taken before the fork: if the tool dies before prctl takes effect, no signal comes, but
  // getppid no longer matches.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    // Saved because the closes may change errno.
    const int error = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    throw std::system_error(error, std::generic_category());
  }
  if (pid_ == 0) {
    // Work left running once the tool has gone would spin on for no one.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) EndChild(5);
    ::close(channel[0]);
    work(channel[1]);
    EndChild(3);
  }
  ::close(channel[1]);
  channel_ = channel[0];
}

WatchedChild::~WatchedChild() {
  if (!waited_) {
    Kill();
    Wait();
  }
  if (channel_ >= 0) ::close(channel_);
}

bool WatchedChild::Read(std::string& report, std::chrono::milliseconds wait) {
  if (channel_ < 0) return false;
  pollfd watch{channel_, POLLIN, 0};
  const int ready = ::poll(&watch, 1, static_cast<int>(wait.count()));
  // True with nothing added means a timeout or an interrupted wait, and the caller may read again.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
  char block[512];
  const ssize_t n = ready < 0 ? -1 : ::read(channel_, block, sizeof block);
  if (n < 0 && errno == EINTR) return true;
  // End of file and real errors alike end the channel.
  if (n <= 0) {
    ::close(channel_);
    channel_ = -1;
    return false;
  }
  report.append(block, static_cast<std::size_t>(n));
  return true;
}

// Not const: it ends the child this object stands for.
// NOLINTNEXTLINE(readability-make-member-function-const)
void WatchedChild::Kill() {
  if (!waited_) ::kill(pid_, SIGKILL);
}

WatchedChild::Ending WatchedChild::Wait() {
  Ending ending;
  if (waited_) return ending;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  if (WIFEXITED(status)) ending.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ending.signal = WTERMSIG(status);
    ending.killed = ending.signal == SIGKILL;
    ending.signal_name = ::strsignal(ending.signal);
  }
  return ending;
}

void EndChild(int status) { ::_exit(status); }

}  // namespace velmora
