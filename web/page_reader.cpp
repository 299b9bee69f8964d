/*
 * Runs each engine step under a guard that empties the window's effects first and, if the step
 * fails, adds an error box after whatever it had already written.
 */
#include "web/page_reader.h"

#include "engine/error.h"

#include <utility>

namespace velmora {

template <typename Body>
std::optional<std::string> PageReader::Guarded(Body&& body) {
  window_.ClearEffects();
  std::optional<ErrorBox> box = RunGuarded(body);
  if (!box) return std::nullopt;
  // Shown before the text is moved out.
  window_.ShowError(box->text);
  return std::move(box->text);
}

std::optional<std::string> PageReader::Start() {
  return Guarded([this] { engine_.Start(); });
}

std::optional<std::string> PageReader::Choose(int index) {
  window_.Select(index);
  return Guarded([this] { engine_.TakeEntry(); });
}

}  // namespace velmora
