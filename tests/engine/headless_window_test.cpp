/*
 * Checks the window that stands in for a real one by keeping its state in memory: a list of names,
 * the selected index with its text, and the memo. Messages go to the callback given at
 * construction. Names and memo text must come back byte for byte, NUL included.
 */
#include "engine/headless_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Names = std::vector<std::string>;

TEST(HeadlessWindow, KeepsTheListAndTheTextAsTheEngineLeftThem) {
  std::vector<std::string> messages;
  HeadlessWindow window([&](std::string_view text) { messages.emplace_back(text); });
  EXPECT_EQ(window.memo(), "Memo_desktop");
  EXPECT_EQ(window.NamesText(), "");
  EXPECT_EQ(window.NamesIndex(), -1);

  const std::string with_nul("na\0me", 5);
  // The views cover a long name, one with a NUL inside and an empty one, so a length taken from a
  // terminator would show.
  for (const std::string_view name : {std::string_view("a long first name, past any small-string buffer"),
                                      std::string_view(with_nul), std::string_view()}) {
    window.AppendName(name);
  }
  EXPECT_EQ(window.names(), (Names{"a long first name, past any small-string buffer", with_nul, ""}));
  EXPECT_TRUE(window.Select(1));
  EXPECT_EQ(window.NamesText(), with_nul);
  EXPECT_EQ(window.NamesIndex(), 1);
  // The empty name is an item, and selecting it shows no text.
  EXPECT_TRUE(window.Select(2));
  EXPECT_EQ(window.NamesText(), "");

  // Shorter names after longer ones: nothing of the old list shows through.
  window.ClearNames();
  // Clearing the list also drops the selection, so the index cannot point into the names added
  // next.
  EXPECT_EQ(window.NamesIndex(), -1);
  window.AppendName("b");
  EXPECT_EQ(window.names(), (Names{"b"}));
  EXPECT_EQ(window.name(0), "b");

  window.SetMemoText(std::string_view("x\0y\r\n", 5));
  EXPECT_EQ(window.memo(), std::string("x\0y\r\n", 5));
  window.ShowMessage("full event!!");
  EXPECT_EQ(messages, (Names{"full event!!"}));
}

// A refused index does more than return false: it also clears the selection that was there. Item 0
// is selected first so that the first bad index has something to clear.
TEST(HeadlessWindow, AnIndexWithNoItemSelectsNothing) {
  HeadlessWindow window;
  window.AppendName("only");
  ASSERT_TRUE(window.Select(0));
  for (const int index : {-1, 1, 7}) {
    EXPECT_FALSE(window.Select(index)) << index;
    EXPECT_EQ(window.NamesIndex(), -1) << index;
    EXPECT_EQ(window.NamesText(), "") << index;
  }
}

}  // namespace
}  // namespace velmora
