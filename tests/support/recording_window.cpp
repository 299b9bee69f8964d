/*
 * Selects a list item, or throws and keeps the old selection.
 */
#include "support/recording_window.h"

#include <stdexcept>

namespace velmora::testing {

void RecordingWindow::Select(int index) {
  // NamesText indexes names by this value without a bounds check.
  if (index < 0 || index >= static_cast<int>(names.size())) throw std::out_of_range("no such item in the list");
  selected = index;
}

}  // namespace velmora::testing
