/*
 * Turns a start given as UTF-8 text, a move and a list of event keys, into the story's CP932
 * bytes, and puts such a start into words. ReadStartState encodes the move and leaves the keys to
 * ReadEventKeys. Errors come back as text, with an empty string for success, and carry the
 * caller's option name so that the same checks serve several sources.
 */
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

// As the author typed it, its control characters shown.
std::string Quoted(std::string_view utf8) { return "'" + PictureControls(utf8) + "'"; }

}  // namespace

// Empty items are kept: "001,,003" gives "001", "" and "003", and "001," gives "001" and "".
// ReadEventKeys then refuses the empty ones by their length. Only an empty list gives no keys.
std::vector<std::string> SplitKeys(std::string_view list) {
  std::vector<std::string> keys;
  if (list.empty()) return keys;
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    // Without a further comma the count is npos - at, which substr cuts to what is left.
    keys.emplace_back(list.substr(at, comma - at));
    if (comma == std::string_view::npos) return keys;
    at = comma + 1;
  }
}

std::string ReadEventKeys(const std::vector<std::string>& typed, std::vector<std::string>& keys,
                          std::string_view option) {
  // The key each slot was given, to tell two keys for one slot.
  std::string slots[EventTable::kSlots + 1];
  for (const std::string& one : typed) {
    std::string key;
    const std::string what = std::string(option) + ": " + Quoted(one);
    if (!Cp932Of(one, key)) return what + ": a character of it has no CP932 form";
    const EventCode code = ClassifyEventCode(key + std::string(kEndingFlag));
    // The length is that of the CP932 bytes, not of the typed characters, so a double-byte
    // character counts as two.
    if (key.size() != 3) {
      return what + " is no event's key: a key is the three characters an entry's event code begins with, such "
                    "as '001'";
    }
    if (!code.is_number) return what + " is no event number";
    if (code.outcome() != EventTable::Outcome::kRecorded) {
      return what + " is event " + std::to_string(code.number) + ", which the event table has no slot for (1 to 10)";
    }
    // The outcome check must come first, as it keeps numbers without a slot from indexing the
    // array. The array has one element more than there are slots, so a number counted from 1 is
    // its own index.
    std::string& slot = slots[code.number];
    if (slot == one) return what + " is given twice";
    if (!slot.empty()) {
      return std::string(option) + ": " + Quoted(slot) + " and " + Quoted(one) + " are both event " +
             std::to_string(code.number) + ", whose one slot holds one of them";
    }
    slot = one;
    // Keys are added as they pass, so after an error the vector holds those before the refused
    // one.
    keys.push_back(std::move(key));
  }
  return {};
}

StartStateReading ReadStartState(std::string_view move, const std::vector<std::string>& keys,
                                 std::string_view move_option, std::string_view events_option) {
  StartStateReading read;
  if (!Cp932Of(move, read.state.move)) {
    read.error = std::string(move_option) + " " + Quoted(move) + ": a character of it has no CP932 form";
    return read;
  }
  read.error = ReadEventKeys(keys, read.state.ended, events_option);
  return read;
}

std::string DescribeStart(const StartState& state) {
  std::string text = "move " + VisibleText(state.move);
  if (state.ended.empty()) return text + ", no event ended";
  text += state.ended.size() == 1 ? ", event " : ", events ";
  for (std::size_t k = 0; k < state.ended.size(); ++k) {
    // Three keys 001, 002 and 003 read "events 001, 002 and 003 ended": the last gap gets " and ",
    // the ones before it a comma.
    if (k > 0) text += k + 1 == state.ended.size() ? " and " : ", ";
    text += VisibleText(state.ended[k]);
  }
  return text + " ended";
}

}  // namespace velmora
