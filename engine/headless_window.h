#pragma once

#include "engine/window_ops.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The reader's window without a screen, for every front-end that has none
// of its own (the player, the page, the tools that explore, the tests): the
// text area and the choice list kept as data, the message box handed to a
// callback. Names are kept in one buffer, so that rebuilding the list at
// every move allocates nothing once it has held as much.
class HeadlessWindow : public WindowOps {
 public:
  using MessageHandler = std::function<void(std::string_view text)>;

  explicit HeadlessWindow(MessageHandler on_message = {}) : on_message_(std::move(on_message)) {}

  void SetMemoText(std::string_view text) override { memo_.assign(text); }
  void ClearNames() override;
  void AppendName(std::string_view name) override;
  std::string NamesText() const override;
  int NamesIndex() const override { return selected_; }
  void ShowMessage(std::string_view text) override;

  // Selects item `index` (from 0) as a click would; an index with no item
  // (-1, or past the last) leaves the list with no selection and answers false.
  bool Select(int index);

  const std::string& memo() const { return memo_; }
  std::size_t name_count() const { return ends_.size(); }
  std::string_view name(std::size_t i) const;
  // The list's items, copied.
  std::vector<std::string> names() const;
  int selected() const { return selected_; }

 private:
  MessageHandler on_message_;
  // What the text area holds before the first move is shown.
  std::string memo_ = "Memo_desktop";
  std::string name_bytes_;
  std::vector<std::size_t> ends_;  // where each item ends in name_bytes_
  int selected_ = -1;
};

}  // namespace velmora
