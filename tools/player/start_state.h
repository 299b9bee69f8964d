#pragma once

#include "engine/move_engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A start state as people write it (UTF-8: a move id, and the keys of the
// events ended), read into the story's CP932 bytes. `error` says what is
// wrong, naming the option as `move_option` and `events_option` give it,
// and is empty when the state is one the engine can start in: every key
// three bytes that read as an event number with a slot (1 to 10), and no two
// keys for one slot.
struct StartStateReading {
  StartState state;
  std::string error;
};
StartStateReading ReadStartState(std::string_view move, const std::vector<std::string>& keys,
                                 std::string_view move_option = "--from", std::string_view events_option = "--events");

// The same for the keys alone, appended to `keys`: what is wrong, or empty.
std::string ReadEventKeys(const std::vector<std::string>& typed, std::vector<std::string>& keys,
                          std::string_view option = "--events");

// The keys of a list such as "001,007"; an empty list has none.
std::vector<std::string> SplitKeys(std::string_view list);

// The state as people read it: "move 264, events 001 and 007 ended".
std::string DescribeStart(const StartState& state);

}  // namespace velmora
