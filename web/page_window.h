#pragma once

#include "engine/headless_window.h"

#include <cstdint>
#include <string>

namespace velmora {

// The page's window as the engine sees it. A browser cannot wait inside the
// engine for a box to be closed, so each operation is also written to a list
// of effects that the page plays in order once the engine returns, holding
// the rest back while a box is open; the choice list is kept as the headless
// window keeps it, so that the engine reads back what it wrote.
class PageWindow : public HeadlessWindow {
 public:
  // What one effect does to the page; its text follows as CP932 bytes.
  enum class Effect : std::uint8_t {
    kMemo = 1,     // the text area's whole text
    kClear = 2,    // the list emptied (no text)
    kAppend = 3,   // one item appended to the list
    kMessage = 4,  // the message box
    kError = 5,    // the error box, its text as shown
  };

  void SetMemoText(std::string_view text) override;
  void ClearNames() override;
  void AppendName(std::string_view name) override;
  void ShowMessage(std::string_view text) override;

  // The error box for an error that escaped a handler, with its message as the box shows it.
  void ShowError(std::string_view box_text);

  // The screen as it stands, as the only effects: the text area's text and
  // the list's items, for a page whose reader's choices were played again out
  // of sight. The list's selection is selected().
  void ShowScreen();

  // The effects written since the last Clear: each its kind (one byte), its
  // text's length (four bytes, little-endian) and the text.
  const std::string& effects() const { return effects_; }
  void ClearEffects() { effects_.clear(); }

 private:
  void Write(Effect effect, std::string_view text);

  std::string effects_;
};

// Effects as the page plays them: each text as the desktop's controls show
// it (ControlText), in UTF-8, so the page decodes through the readers' one
// decoder rather than the browser's.
std::string ShownEffects(std::string_view effects);

}  // namespace velmora
