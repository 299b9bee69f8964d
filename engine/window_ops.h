#pragma once

#include <string>
#include <string_view>

namespace velmora {

// What the engine needs of the reader's window. All texts are CP932 bytes as
// the story holds them; a front-end shows them through the display library.
class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // Replaces the whole text of the text area.
  virtual void SetMemoText(std::string_view text) = 0;
  // Empties the choice list; afterwards nothing is selected.
  virtual void ClearNames() = 0;
  // Appends one item to the choice list without selecting it.
  virtual void AppendName(std::string_view name) = 0;
  // The choice list's displayed text: the selected item, or empty.
  virtual std::string NamesText() const = 0;
  // The selected position counting from 0, or -1 when nothing is selected.
  virtual int NamesIndex() const = 0;
  // The modal message box; returns once the reader has closed it.
  virtual void ShowMessage(std::string_view text) = 0;
};

}  // namespace velmora
