#pragma once

#include "engine/window_ops.h"

#include <string>
#include <vector>

namespace velmora::testing {

// A window that keeps what the engine showed, and lets a test pick an item
// the way a reader would.
class RecordingWindow : public WindowOps {
 public:
  void SetMemoText(std::string_view text) override { memo = text; }
  void ClearNames() override {
    names.clear();
    selected = -1;
  }
  void AppendName(std::string_view name) override { names.emplace_back(name); }
  std::string NamesText() const override { return selected >= 0 ? names[static_cast<std::size_t>(selected)] : ""; }
  int NamesIndex() const override { return selected; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }

  // Selects item `index` (from 0), as a click on it would.
  void Select(int index);

  std::string memo = "Memo_desktop";
  std::vector<std::string> names;
  int selected = -1;
  std::vector<std::string> messages;
};

}  // namespace velmora::testing
