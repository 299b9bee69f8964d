#include "web/page_window.h"

namespace velmora {

void PageWindow::SetMemoText(std::string_view text) {
  HeadlessWindow::SetMemoText(text);
  Write(Effect::kMemo, text);
}

void PageWindow::ClearNames() {
  HeadlessWindow::ClearNames();
  Write(Effect::kClear, {});
}

void PageWindow::AppendName(std::string_view name) {
  HeadlessWindow::AppendName(name);
  Write(Effect::kAppend, name);
}

void PageWindow::ShowMessage(std::string_view text) {
  HeadlessWindow::ShowMessage(text);
  Write(Effect::kMessage, text);
}

void PageWindow::ShowError(std::string_view box_text) { Write(Effect::kError, box_text); }

void PageWindow::Write(Effect effect, std::string_view text) {
  effects_.push_back(static_cast<char>(effect));
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) effects_.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  effects_.append(text);
}

}  // namespace velmora
