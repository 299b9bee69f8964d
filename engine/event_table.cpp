#include "engine/event_table.h"

#include "engine/integer_conversion.h"

namespace velmora {
namespace {

constexpr std::string_view kEnded = "end";

}  // namespace

std::string_view EventKey(std::string_view event_code) { return event_code.substr(0, 3); }

EventTable::Outcome EventTable::RecordEvent(std::string_view event_code) {
  if (event_code == kNoEvent) return Outcome::kNothing;
  const std::string_view key = EventKey(event_code);
  const std::string_view flag = event_code.size() > 3 ? event_code.substr(3, 1) : std::string_view();
  const std::int32_t number = ToInteger(key);
  if (number > kSlots) return Outcome::kFull;
  // The table has no slot below 1; such numbers are never recorded.
  if (number < 1 || flag != "e") return Outcome::kNothing;
  TDataParam& slot = data_param_[static_cast<std::size_t>(number - 1)];
  slot.code.assign(key);
  slot.state.assign(kEnded);
  return Outcome::kRecorded;
}

bool EventTable::EventEnded(std::string_view event_code) const {
  const std::string_view key = EventKey(event_code);
  bool ended = false;
  for (const TDataParam& slot : data_param_) {
    if (slot.code == key) ended = slot.state == kEnded;
  }
  return ended;
}

}  // namespace velmora
