#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The event code of an entry that carries no event: it records nothing and
// never counts as ended.
inline constexpr std::string_view kNoEvent = "none";
// The flag that makes taking an entry record its event as ended.
inline constexpr std::string_view kEndingFlag = "e";

// One event slot: the three-byte key last recorded in it, and "end" once it is.
struct TDataParam {
  std::string code;
  std::string state;

  bool operator==(const TDataParam&) const = default;
};

// The ten event slots; slot n holds event number n.
class EventTable {
 public:
  static constexpr int kSlots = 10;

  enum class Outcome {
    kNothing,   // "none", a testing flag, or a number below 1
    kRecorded,  // the slot of the event now reads (key, "end")
    kFull,      // the number is above 10: the reader is told "full event!!"
  };

  // Records the event an entry's code names, if the code asks for it. Throws
  // ConversionError when the key is not an integer.
  Outcome RecordEvent(std::string_view event_code);
  // Whether the event an entry's code names has ended.
  bool EventEnded(std::string_view event_code) const;

  // Slot n, 1 to 10.
  const TDataParam& slot(int n) const { return data_param_[n - 1]; }
  const std::array<TDataParam, kSlots>& data_param() const { return data_param_; }

  bool operator==(const EventTable&) const = default;

 private:
  std::array<TDataParam, kSlots> data_param_{};
};

// The key of an event code: its first three bytes, fewer if it is shorter.
std::string_view EventKey(std::string_view event_code);

// An entry's event code as RecordEvent reads it: whether it carries an
// event, whether taking the entry records it or only tests it, and its
// number, or that its key is not one.
struct EventCode {
  enum class Kind : std::uint8_t {
    kNone,     // "none"
    kRecords,  // the flag "e"
    kTests,    // any other flag, or none
  };
  Kind kind = Kind::kNone;
  std::string_view key;   // the first three bytes, which EventEnded compares
  std::string_view flag;  // the fourth byte alone, or empty
  // False when the key is not an integer: taking the entry then raises
  // ConversionError(key) and records nothing.
  bool is_number = true;
  std::int32_t number = 0;

  // What taking the entry does to the event table, for a code that is a number.
  EventTable::Outcome outcome() const;
  // The slot the code's number names, 1 to 10, or 0 when it names none: the
  // one slot RecordEvent may record its key in, and so the one EventEnded
  // finds it in.
  int slot() const;
};
EventCode ClassifyEventCode(std::string_view event_code);

}  // namespace velmora
