/*
 * Keeps the choice list as one run of bytes plus the end offset of each item, so that "ab" and "c"
 * are stored as "abc" with ends 2 and 3.
 */
#include "engine/headless_window.h"

namespace velmora {

void HeadlessWindow::ClearNames() {
  name_bytes_.clear();
  ends_.clear();
  // The old index would point into the list built next.
  selected_ = -1;
}

void HeadlessWindow::AppendName(std::string_view name) {
  name_bytes_.append(name);
  ends_.push_back(name_bytes_.size());
}

// `i` must be below name_count(); the view holds only until the names next change.
std::string_view HeadlessWindow::name(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(name_bytes_).substr(begin, ends_[i] - begin);
}

std::vector<std::string> HeadlessWindow::names() const {
  std::vector<std::string> items;
  items.reserve(ends_.size());
  for (std::size_t i = 0; i < ends_.size(); ++i) items.emplace_back(name(i));
  return items;
}

std::string HeadlessWindow::NamesText() const {
  return selected_ >= 0 ? std::string(name(static_cast<std::size_t>(selected_))) : std::string();
}

void HeadlessWindow::ShowMessage(std::string_view text) {
  if (on_message_) on_message_(text);
}

bool HeadlessWindow::Select(int index) {
  const bool item = index >= 0 && static_cast<std::size_t>(index) < ends_.size();
  selected_ = item ? index : -1;
  return item;
}

}  // namespace velmora
