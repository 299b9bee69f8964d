#pragma once

#include "tools/play/console_window.h"

#include "engine/move_engine.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace velmora {

class Story;

// How velmora-play writes what the reader would see.
enum class PlayFormat { kPlain, kRaw, kJson };

// The reader's start-up and choices against a console window, written to
// `out` as they happen.
class Player {
 public:
  Player(Story& files, std::ostream& out, PlayFormat format);

  // Start-up, then the first screen.
  void Start();
  // The reader picks item `position` (from 1). False, with nothing changed,
  // when the list has no such item.
  bool Choose(int position);

  const ConsoleWindow& window() const { return window_; }
  const MoveEngine& engine() const { return engine_; }

 private:
  void Run(void (MoveEngine::*step)());
  void WriteScreen();
  void WriteMessage(std::string_view text);
  void WriteError(std::string_view box_text);

  std::ostream& out_;
  PlayFormat format_;
  ConsoleWindow window_;
  MoveEngine engine_;
};

}  // namespace velmora
