#include "engine/event_table.h"

#include "engine/conversion_error.h"
#include "engine/integer_conversion.h"

#include <optional>

namespace velmora {
namespace {

constexpr std::string_view kEnded = "end";

}  // namespace

std::string_view EventKey(std::string_view event_code) { return event_code.substr(0, 3); }

EventCode ClassifyEventCode(std::string_view event_code) {
  EventCode code;
  code.key = EventKey(event_code);
  // The defaults stay, is_number true among them, so RecordEvent does not throw for "none".
  if (event_code == kNoEvent) return code;
  code.flag = event_code.size() > 3 ? event_code.substr(3, 1) : std::string_view();
  code.kind = code.flag == kEndingFlag ? EventCode::Kind::kRecords : EventCode::Kind::kTests;
  const std::optional<std::int32_t> number = ParseInteger(code.key);
  code.is_number = number.has_value();
  code.number = number.value_or(0);
  return code;
}

EventTable::Outcome EventCode::outcome() const {
  if (kind == Kind::kNone) return EventTable::Outcome::kNothing;
  if (number > EventTable::kSlots) return EventTable::Outcome::kFull;
  if (slot() == 0 || kind != Kind::kRecords) return EventTable::Outcome::kNothing;
  return EventTable::Outcome::kRecorded;
}

int EventCode::slot() const {
  // The table has no slot below 1; such numbers are never recorded.
  if (kind == Kind::kNone || !is_number || number < 1 || number > EventTable::kSlots) return 0;
  return number;
}

EventTable::Outcome EventTable::RecordEvent(std::string_view event_code) {
  const EventCode code = ClassifyEventCode(event_code);
  if (!code.is_number) throw ConversionError(code.key);
  const Outcome outcome = code.outcome();
  if (outcome != Outcome::kRecorded) return outcome;
  TDataParam& slot = data_param_[static_cast<std::size_t>(code.number - 1)];
  // Keys of equal number share a slot: "+01e" after "001e" replaces the key, and EventEnded("001")
  // is then false.
  slot.code.assign(code.key);
  slot.state.assign(kEnded);
  return outcome;
}

bool EventTable::EventEnded(std::string_view event_code) const {
  // A key is only ever recorded in the slot of its number, so that slot alone
  // can hold it: the answer of visiting every slot for the key.
  const EventCode code = ClassifyEventCode(event_code);
  if (code.slot() == 0) return false;
  const TDataParam& slot = data_param_[static_cast<std::size_t>(code.slot() - 1)];
  return slot.code == code.key && slot.state == kEnded;
}

}  // namespace velmora
