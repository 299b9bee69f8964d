#pragma once

#include "engine/move_engine.h"
#include "web/packed_story.h"
#include "web/page_window.h"

#include <optional>
#include <string>

namespace velmora {

// The reader as a page runs it: the engine over a packed story, shown
// through the page's window. Errors never leave it: like the desktop
// reader's, each one abandons the handler that raised it and goes to the
// error box.
class PageReader {
 public:
  explicit PageReader(Story& story) : engine_(window_, story) {}

  // Start-up: no event, then move "000". Each call leaves only its own
  // effects in the window, and returns the error box's text when an error
  // abandoned it.
  std::optional<std::string> Start();
  // The reader changed the list's selection to item `index` (-1 for none).
  std::optional<std::string> Choose(int index);

  PageWindow& window() { return window_; }
  const MoveEngine& engine() const { return engine_; }

 private:
  template <typename Body>
  std::optional<std::string> Guarded(Body&& body);

  PageWindow window_;
  MoveEngine engine_;
};

}  // namespace velmora
