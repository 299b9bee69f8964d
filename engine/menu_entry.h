#pragma once

#include "engine/move_record.h"

#include <cstdint>
#include <string_view>

namespace velmora {

// A record holds at most this many menu entries.
inline constexpr int kMaxEntries = 10;
// The name field that ends a record's entries.
inline constexpr std::string_view kMenuEnd = "mend";

// The fields of a move record that are not an entry's.
inline constexpr std::uint32_t kIdField = 1;
inline constexpr std::uint32_t kDetailField = 3;

// What a field of a move record holds for the reader.
enum class FieldRole : std::uint8_t {
  kId,
  kDetail,
  kUnread,  // fields 2 and 4
  kName,
  kUsual,      // the target while the entry's event has not ended
  kEvent,      // the entry's event code
  kAlternate,  // the target once it has
};

// The field of a move record that holds `role` (kName to kAlternate) of
// entry `entry`, counted from 1: entry 1 is fields 5 to 8, entry 10 fields
// 41 to 44.
constexpr std::uint32_t EntryField(int entry, FieldRole role) {
  const auto first = static_cast<std::uint32_t>(4 * (entry - 1) + 5);
  return first + (static_cast<std::uint32_t>(role) - static_cast<std::uint32_t>(FieldRole::kName));
}

// What field `field` (from 1) of a move record is, and for an entry's field
// the entry's number from 1. A field past 44 is named as the entry it would
// belong to (11 and on), which the reader never reads.
struct FieldMeaning {
  FieldRole role = FieldRole::kUnread;
  int entry = 0;  // 0 for fields 1 to 4
  bool read() const { return entry <= kMaxEntries; }
};
constexpr FieldMeaning MeaningOf(std::uint32_t field) {
  if (field == kIdField) return {FieldRole::kId, 0};
  if (field == kDetailField) return {FieldRole::kDetail, 0};
  if (field < EntryField(1, FieldRole::kName)) return {FieldRole::kUnread, 0};
  const std::uint32_t past = field - EntryField(1, FieldRole::kName);
  return {static_cast<FieldRole>(static_cast<std::uint32_t>(FieldRole::kName) + past % 4),
          static_cast<int>(past / 4) + 1};
}

// One menu entry as its record holds it.
struct MenuEntry {
  int number = 1;  // from 1, as the reader numbers entries
  std::string_view name;
  std::string_view usual;      // the target while the entry's event has not ended
  std::string_view event;      // the entry's event code
  std::string_view alternate;  // the target once it has
  // The record ended before this entry's name, so the reader builds it from
  // the missing-field marks: it reads "last" everywhere (or, for an empty
  // line, nothing).
  bool ghost = false;

  // Its place in the menu and the choice list, from 0.
  std::size_t index() const { return static_cast<std::size_t>(number - 1); }
  std::uint32_t field(FieldRole role) const { return EntryField(number, role); }
  std::uint32_t name_field() const { return field(FieldRole::kName); }
  std::uint32_t usual_field() const { return field(FieldRole::kUsual); }
  std::uint32_t event_field() const { return field(FieldRole::kEvent); }
  std::uint32_t alternate_field() const { return field(FieldRole::kAlternate); }
};

// Calls visit(entry) for the entries the reader builds its menu from, in
// order: up to the first name "mend", ten at most. A record that ends
// without "mend" still gives ten, ghosts after its last entry. Returns how
// many it visited, which is the menu's count.
template <typename Visit>
int ForEachEntry(const MoveRecord& record, Visit&& visit) {
  int i = 1;
  for (; i <= kMaxEntries; ++i) {
    const std::string_view name = record.Field(static_cast<int>(EntryField(i, FieldRole::kName)));
    // The size first: most names are not four bytes, and then no bytes are compared.
    if (name.size() == kMenuEnd.size() && name == kMenuEnd) break;
    visit(MenuEntry{i, name, record.Field(static_cast<int>(EntryField(i, FieldRole::kUsual))),
                    record.Field(static_cast<int>(EntryField(i, FieldRole::kEvent))),
                    record.Field(static_cast<int>(EntryField(i, FieldRole::kAlternate))),
                    record.count() < static_cast<int>(EntryField(i, FieldRole::kName))});
  }
  return i - 1;
}

// How many entries the reader's menu of `record` has: 0 for an ending.
inline int EntryCount(const MoveRecord& record) {
  return ForEachEntry(record, [](const MenuEntry&) {});
}

// Whether `record` is an ending: its menu has no entry, its first name being "mend".
inline bool IsEnding(const MoveRecord& record) {
  return record.Field(static_cast<int>(EntryField(1, FieldRole::kName))) == kMenuEnd;
}

}  // namespace velmora
