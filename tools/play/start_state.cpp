#include "tools/play/start_state.h"

#include "display/editor_text.h"
#include "display/visible_text.h"
#include "engine/event_table.h"

namespace velmora {
namespace {

// `utf8` as the story's bytes; false when a character has no CP932 form.
bool Cp932Of(std::string_view utf8, std::string& bytes) {
  Cp932Bytes encoded = EncodeCp932(utf8);
  bytes = std::move(encoded.bytes);
  return encoded.unencodable.empty();
}

std::string Quoted(std::string_view utf8) { return "'" + std::string(utf8) + "'"; }

}  // namespace

std::vector<std::string> SplitKeys(std::string_view list) {
  std::vector<std::string> keys;
  if (list.empty()) return keys;
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    keys.emplace_back(list.substr(at, comma - at));
    if (comma == std::string_view::npos) return keys;
    at = comma + 1;
  }
}

StartStateReading ReadStartState(std::string_view move, const std::vector<std::string>& keys,
                                 std::string_view move_option, std::string_view events_option) {
  StartStateReading read;
  if (!Cp932Of(move, read.state.move)) {
    read.error = std::string(move_option) + " " + Quoted(move) + ": a character of it has no CP932 form";
    return read;
  }
  // The key each slot was given, to tell two keys for one slot.
  std::string slots[EventTable::kSlots + 1];
  for (const std::string& typed : keys) {
    std::string key;
    const std::string what = std::string(events_option) + ": " + Quoted(typed);
    if (!Cp932Of(typed, key)) {
      read.error = what + ": a character of it has no CP932 form";
      return read;
    }
    const EventCode code = ClassifyEventCode(key + std::string(kEndingFlag));
    if (key.size() != 3) {
      read.error = what + " is no event's key: a key is the three characters an entry's event code begins with, "
                          "such as '001'";
    } else if (!code.is_number) {
      read.error = what + " is no event number";
    } else if (code.outcome() != EventTable::Outcome::kRecorded) {
      read.error = what + " is event " + std::to_string(code.number) +
                   ", which the event table has no slot for (1 to 10)";
    } else if (std::string& slot = slots[code.number]; !slot.empty() && slot != typed) {
      read.error = std::string(events_option) + ": " + Quoted(slot) + " and " + Quoted(typed) + " are both event " +
                   std::to_string(code.number) + ", whose one slot holds one of them";
    } else {
      slot = typed;
      read.state.ended.push_back(std::move(key));
      continue;
    }
    return read;
  }
  return read;
}

std::string DescribeStart(const StartState& state) {
  std::string text = "move " + VisibleText(state.move);
  if (state.ended.empty()) return text + ", no event ended";
  text += state.ended.size() == 1 ? ", event " : ", events ";
  for (std::size_t k = 0; k < state.ended.size(); ++k) {
    if (k > 0) text += k + 1 == state.ended.size() ? " and " : ", ";
    text += VisibleText(state.ended[k]);
  }
  return text + " ended";
}

}  // namespace velmora
