#pragma once

#include "engine/move_record.h"

#include <string_view>

namespace velmora {

// A record holds at most this many menu entries.
inline constexpr int kMaxEntries = 10;
// The name field that ends a record's entries.
inline constexpr std::string_view kMenuEnd = "mend";

// One menu entry as its record holds it: fields 5 to 8 + 4(i - 1).
struct MenuEntry {
  std::string_view name;
  std::string_view usual;      // the target while the entry's event has not ended
  std::string_view event;      // the entry's event code
  std::string_view alternate;  // the target once it has
  // The record ended before this entry's name, so the reader builds it from
  // the missing-field marks: it reads "last" everywhere (or, for an empty
  // line, nothing).
  bool ghost = false;
};

// Calls visit(i, entry) for the entries the reader builds its menu from, in
// order, i from 0: up to the first name "mend", ten at most. A record that
// ends without "mend" still gives ten, ghosts after its last entry. Returns
// how many it visited, which is the menu's count.
template <typename Visit>
int ForEachEntry(const MoveRecord& record, Visit&& visit) {
  int i = 0;
  for (; i < kMaxEntries; ++i) {
    const int b = 4 * i;
    const std::string_view name = record.Field(b + 5);
    // The size first: most names are not four bytes, and then no bytes are compared.
    if (name.size() == kMenuEnd.size() && name == kMenuEnd) break;
    visit(i, MenuEntry{name, record.Field(b + 6), record.Field(b + 7), record.Field(b + 8), record.count() < b + 5});
  }
  return i;
}

}  // namespace velmora
