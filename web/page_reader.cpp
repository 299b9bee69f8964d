#include "web/page_reader.h"

#include "engine/error.h"

#include <exception>

namespace velmora {

template <typename Body>
std::optional<std::string> PageReader::Guarded(Body&& body) {
  window_.ClearEffects();
  std::optional<std::string> box;
  try {
    body();
    return box;
  } catch (const Error& error) {
    box = ErrorBoxText(error.message());
  } catch (const std::exception& error) {
    box = ErrorBoxText(error.what());
  } catch (...) {
    box.emplace();
  }
  window_.ShowError(*box);
  return box;
}

std::optional<std::string> PageReader::Start() {
  return Guarded([this] { engine_.Start(); });
}

std::optional<std::string> PageReader::Choose(int index) {
  window_.Select(index);
  return Guarded([this] { engine_.TakeEntry(); });
}

}  // namespace velmora
