#pragma once

namespace velmora {

// Standard input and a bell that other threads ring, waited on together: the
// one wait of a tool that reads its input while workers run beside it. For
// the tools that run on POSIX systems alone (velmora-lsp), so POSIX's is its
// one implementation (input_wait_posix.cpp).
class InputWait {
 public:
  // Throws std::system_error when the bell cannot be made.
  InputWait();
  ~InputWait();
  InputWait(const InputWait&) = delete;
  InputWait& operator=(const InputWait&) = delete;

  // Rings the bell: safe from any thread, and never waits.
  void Ring();

  struct Ready {
    bool input = false;  // standard input has bytes, or has ended or failed: a read will not wait
    bool rung = false;   // the bell rang, once or more, since the last wait that said so
  };
  // Waits until standard input is ready, the bell rings or `timeout_ms`
  // milliseconds have passed (no bound when negative).
  Ready Wait(int timeout_ms);

 private:
  int bell_[2] = {-1, -1};
};

}  // namespace velmora
