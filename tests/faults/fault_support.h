#pragma once

#include "display/error_text.h"
#include "engine/error.h"
#include "engine/headless_window.h"
#include "engine/move_engine.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::testing {

// The messages as the reader's error box shows them, CP932 bytes.
inline const std::string kFileNotFoundBox =
    "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
inline const std::string kPathNotFoundBox = "\x95s\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7.";
inline const std::string kTooManyOpenFilesBox =
    "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7.";
inline const std::string kAccessDeniedBox =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD.";

// Runs one handler as the window does: an engine error ends it and its box
// text is returned; empty when the handler ran through. Anything else fails
// the test.
template <typename Action>
std::string ErrorBoxOf(Action&& action) {
  const std::optional<ErrorBox> box = RunGuarded(action);
  if (box && !box->from_story) std::rethrow_exception(box->raised);
  return box ? box->text : std::string();
}

// What the reader sees and the engine keeps; equal before and after a step
// that must change nothing.
struct Shown {
  std::string memo;
  std::vector<std::string> names;
  int selected;
  MoveEngine::Menu menu;
  int menu_count;

  static Shown Of(const HeadlessWindow& window, const MoveEngine& engine) {
    return {window.memo(), window.names(), window.selected(), engine.data_menu(), engine.menu_count()};
  }
  bool operator==(const Shown&) const = default;
};

inline void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "memo '" << shown.memo << "', names [";
  for (const auto& name : shown.names) *out << "'" << name << "' ";
  *out << "], selected " << shown.selected << ", menu_count " << shown.menu_count << ", menu [";
  for (const auto& entry : shown.menu) *out << "(" << entry.name << "|" << entry.move << "|" << entry.event << ") ";
  *out << "]";
}

// The list holds exactly the live entries' names.
inline std::vector<std::string> LiveNames(const MoveEngine& engine) {
  std::vector<std::string> names;
  for (int i = 0; i < engine.menu_count(); ++i) names.push_back(engine.data_menu()[static_cast<std::size_t>(i)].name);
  return names;
}

}  // namespace velmora::testing
