#pragma once

#include "engine/window_ops.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The reader's window without a screen: the text area and the choice list as
// data, and the message box handed to a callback.
class ConsoleWindow : public WindowOps {
 public:
  using MessageHandler = std::function<void(std::string_view)>;

  explicit ConsoleWindow(MessageHandler on_message = {}) : on_message_(std::move(on_message)) {}

  void SetMemoText(std::string_view text) override { memo_.assign(text); }
  void ClearNames() override;
  void AppendName(std::string_view name) override { names_.emplace_back(name); }
  std::string NamesText() const override;
  int NamesIndex() const override { return selected_; }
  void ShowMessage(std::string_view text) override;

  // Selects item `index` (from 0) as a click would; false when the list has no such item.
  bool Select(int index);

  const std::string& memo() const { return memo_; }
  const std::vector<std::string>& names() const { return names_; }
  int selected() const { return selected_; }

 private:
  MessageHandler on_message_;
  // What the text area holds before the first move is shown.
  std::string memo_ = "Memo_desktop";
  std::vector<std::string> names_;
  int selected_ = -1;
};

}  // namespace velmora
