/*
 * Keeps the choice list and its selection in memory; selected_ is either -1 or a valid index into
 * names_, so clearing the list must also reset it.
 */
#include "tools/play/console_window.h"

namespace velmora {

void ConsoleWindow::ClearNames() {
  names_.clear();
  selected_ = -1;
}

std::string ConsoleWindow::NamesText() const {
  return selected_ >= 0 ? names_[static_cast<std::size_t>(selected_)] : std::string();
}

void ConsoleWindow::ShowMessage(std::string_view text) {
  if (on_message_) on_message_(text);
}

bool ConsoleWindow::Select(int index) {
  if (index < 0 || index >= static_cast<int>(names_.size())) return false;
  selected_ = index;
  return true;
}

}  // namespace velmora
