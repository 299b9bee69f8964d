// A library the tests preload into a tool so that one of its calls never
// returns: the tool's step that makes that call is then as slow as a test
// needs, on any machine. VELMORA_HELD_CALL names the call (gvLayout, the
// map's layout, or rename, a finished file put in place); on reaching it the
// process writes its id and a line end to the descriptor VELMORA_HELD_FD
// names, if any, keeps that descriptor open and waits until it is ended. Any
// other call goes on to the real function.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Held(const char* call) {
  const char* held = std::getenv("VELMORA_HELD_CALL");
  return held != nullptr && std::strcmp(held, call) == 0;
}

[[noreturn]] void Hold() {
  if (const char* fd = std::getenv("VELMORA_HELD_FD")) {
    const std::string line = std::to_string(::getpid()) + "\n";
    if (::write(std::atoi(fd), line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  }
  for (;;) ::pause();
}

template <typename Function>
Function Real(const char* name) {
  void* real = ::dlsym(RTLD_NEXT, name);
  if (real == nullptr) std::abort();
  return reinterpret_cast<Function>(real);
}

}  // namespace

extern "C" {

// Graphviz's own declaration, with its types left opaque.
int gvLayout(void* gvc, void* graph, const char* engine) {
  if (Held("gvLayout")) Hold();
  return Real<int (*)(void*, void*, const char*)>("gvLayout")(gvc, graph, engine);
}

// As the C library declares it.
int rename(const char* from, const char* to) noexcept {
  if (Held("rename")) Hold();
  return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
