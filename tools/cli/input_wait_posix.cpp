#include "tools/cli/input_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmora {

InputWait::InputWait() {
  if (::pipe2(bell_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category());
}

InputWait::~InputWait() {
  for (const int fd : bell_) ::close(fd);
}

void InputWait::Ring() {
  // A full pipe already wakes the wait.
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(bell_[1], &byte, 1);
}

InputWait::Ready InputWait::Wait(int timeout_ms) {
  pollfd fds[2] = {{0, POLLIN, 0}, {bell_[0], POLLIN, 0}};
  Ready ready;
  const int n = ::poll(fds, 2, timeout_ms);
  if (n < 0) {
    // A wait that cannot be is input that cannot be read: the reading says so.
    ready.input = errno != EINTR;
    return ready;
  }
  ready.input = (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  if ((fds[1].revents & POLLIN) != 0) {
    char drain[64];
    while (::read(bell_[0], drain, sizeof drain) > 0) {
    }
    ready.rung = true;
  }
  return ready;
}

}  // namespace velmora
