/*
 * Logs window operations as records in effects_, updating the headless window first for all but
 * the error box. ShowScreen replaces the log with one that redraws the kept state, and
 * ShownEffects copies a log with its texts converted. Both go through AppendEffect, which alone
 * writes the record layout.
 */
#include "web/page_window.h"

#include "display/display_text.h"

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

void PageWindow::ShowScreen() {
  // Earlier effects go, and the list is emptied before its items are added, so a page that already
  // shows items does not show them twice.
  ClearEffects();
  Write(Effect::kMemo, memo());
  Write(Effect::kClear, {});
  for (std::size_t i = 0; i < name_count(); ++i) Write(Effect::kAppend, name(i));
}

namespace {

void AppendEffect(std::string& effects, char kind, std::string_view text) {
  effects.push_back(kind);
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) effects.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  effects.append(text);
}

}  // namespace

void PageWindow::Write(Effect effect, std::string_view text) {
  AppendEffect(effects_, static_cast<char>(effect), text);
}

std::string ShownEffects(std::string_view effects) {
  std::string shown;
  shown.reserve(effects.size() + effects.size() / 2);
  for (std::size_t i = 0; i + 5 <= effects.size();) {
    std::uint32_t size = 0;
    for (int k = 3; k >= 0; --k)
      size = size << 8 | static_cast<unsigned char>(effects[i + 1 + static_cast<std::size_t>(k)]);
    AppendEffect(shown, effects[i], ControlText(effects.substr(i + 5, size)));
    // Steps by the length before conversion, since i walks the source; the copy's record carries
    // its own new length.
    i += 5 + size;
  }
  return shown;
}

}  // namespace velmora
