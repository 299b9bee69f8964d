/*
 * Prepares what an error box says: the closing full stop, grouped digits and the choice of message
 * for an escaped exception.
 */
#include "engine/error.h"

#include <new>

namespace velmora {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared unsigned, since a CP932 byte of 0x80 or above would be negative where char is signed
  // and get no full stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text.push_back('.');
  return text;
}

std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 20000 the comma falls at i = 2, where three digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

ErrorBox CurrentErrorBox() {
  ErrorBox box;
  box.raised = std::current_exception();
  try {
    // Rethrowing lets the catch order pick the text; Error must precede std::exception, its base.
    std::rethrow_exception(box.raised);
  } catch (const Error& error) {
    box.text = ErrorBoxText(error.message());
    box.from_story = true;
  } catch (const std::bad_alloc&) {
    // The reader is told in the program's words, never the library's name for it.
    box.text = ErrorBoxText(kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    box.text = ErrorBoxText(error.what());
  } catch (...) {
  }
  return box;
}

}  // namespace velmora
