// Event codes, one per line of the input, through RecordEvent and EventEnded:
// after every code each slot is free or holds a three-byte key with "end";
// a code that records nothing leaves the table as it was; one that records
// leaves its key ended; EventEnded answers whether some slot holds the key.
#include "engine/conversion_error.h"
#include "engine/event_table.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using velmora::EventTable;

void CheckSlots(const EventTable& table) {
  for (const auto& slot : table.data_param()) {
    VELMORA_FUZZ_CHECK(slot.code.empty() || slot.code.size() == 3);
    VELMORA_FUZZ_CHECK((slot.state == "end") == !slot.code.empty());
    VELMORA_FUZZ_CHECK(slot.state.empty() || slot.state == "end");
  }
}

bool HeldAndEnded(const EventTable& table, std::string_view key) {
  for (const auto& slot : table.data_param()) {
    if (slot.code == key && slot.state == "end") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  EventTable table;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string_view code = rest.substr(0, end);
    const EventTable before = table;
    const std::string_view key = velmora::EventKey(code);
    VELMORA_FUZZ_CHECK(key == code.substr(0, 3));
    try {
      switch (table.RecordEvent(code)) {
        case EventTable::Outcome::kRecorded:
          VELMORA_FUZZ_CHECK(code.size() >= 4 && code[3] == 'e' && code != velmora::kNoEvent);
          VELMORA_FUZZ_CHECK(HeldAndEnded(table, key));
          break;
        case EventTable::Outcome::kNothing:
        case EventTable::Outcome::kFull:
          VELMORA_FUZZ_CHECK(table == before);
          break;
      }
    } catch (const velmora::ConversionError& e) {
      VELMORA_FUZZ_CHECK(table == before);
      VELMORA_FUZZ_CHECK(e.key() == key);
    }
    CheckSlots(table);
    VELMORA_FUZZ_CHECK(table.EventEnded(code) == HeldAndEnded(table, key));
    VELMORA_FUZZ_CHECK(!table.EventEnded(velmora::kNoEvent));
    VELMORA_FUZZ_CHECK(!table.EventEnded(""));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
