#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace velmora {

// Work done in a child process that the tool watches, so that work which runs
// out of time, memory or stack is reported rather than taking the tool with
// it. The child ends with the tool and reports to it on a channel. For the
// tools that run on POSIX systems alone (velmora-map's layout), so POSIX's
// is its one implementation (watched_child_posix.cpp).
class WatchedChild {
 public:
  // Starts `work` in a child process, handing it the channel's end to report
  // on; the child ends itself (EndChild), or ends with status 3 when `work`
  // returns. Throws std::system_error when no child can be started.
  explicit WatchedChild(const std::function<void(int report)>& work);
  // Ends a child that still runs, and waits for it.
  ~WatchedChild();
  WatchedChild(const WatchedChild&) = delete;
  WatchedChild& operator=(const WatchedChild&) = delete;

  // Adds what the child reported to `report`, waiting for it at most `wait`;
  // false once the channel has ended, the child done or gone.
  bool Read(std::string& report, std::chrono::milliseconds wait);
  // Ends the child at once.
  void Kill();

  // How the child ended.
  struct Ending {
    int exit_status = -1;     // when it ended itself, else -1
    int signal = 0;           // the signal that ended it, or 0
    bool killed = false;      // by the signal that cannot be caught, as when memory runs out
    std::string signal_name;  // the signal as the system names it
  };
  // Waits for the child to end.
  Ending Wait();

 private:
  int pid_ = -1;
  int channel_ = -1;
  bool waited_ = false;
};

// Ends the child process at once with `status`, running nothing of the
// tool's on the way out.
[[noreturn]] void EndChild(int status);

}  // namespace velmora
