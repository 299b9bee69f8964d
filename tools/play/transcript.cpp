/*
 * Writes play records as text or JSON lines, and holds a new run against a saved JSON transcript.
 * RecordJson defines the fields a saved line and a new record are compared by. GoldenTranscript
 * parses the file into records, and Compare moves next_ past each one that matches. The first
 * mismatch fills difference_, after which Compare, NoChoice and End all return false, so the
 * earliest difference is the one reported. End belongs after the run's last record.
 */
#include "tools/play/transcript.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/event_table.h"
#include "tools/cli/json_nesting.h"
#include "tools/play/choice_input.h"
#include "tools/player/start_state.h"

#include <ostream>

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes JSON null, so its key is still written. `decode` is for the story's CP932
// bytes; the input line is passed through as typed.
Json OptionalText(const std::optional<std::string_view>& text, bool decode) {
  if (!text) return nullptr;
  return decode ? DisplayText(*text) : std::string(*text);
}

// CR LF, a lone CR and a lone LF each end one line. "a\r\n\nb\n" gives "a", "" and "b": an empty
// line in the middle counts, but a final line end adds none, and empty text has no lines. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
    if (text.starts_with("\r\n")) {
      text.remove_prefix(2);
    } else if (!text.empty()) {
      text.remove_prefix(1);
    }
  }
  return lines;
}

// Saved records can hold any JSON type under a key, so a value that is missing or not a string
// reads as empty instead of throwing.
std::string StringOf(const Json& json, const char* key) {
  const auto it = json.find(key);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a record shows, in a few words: "move 005 '箱の底に…'", "the error box '…'".
std::string Describe(const Json* record) {
  // Null stands for a side that has run out of records: the golden file in Compare, the new run in
  // End.
  if (record == nullptr) return "the end of the run";
  const std::string type = StringOf(*record, "type");
  const std::string text = StringOf(*record, "text");
  const std::vector<std::string_view> lines = TextLines(text);
  const std::string first = "'" + Shorten(lines.empty() ? std::string_view() : lines.front(), 12) + "'";
  if (type == "message") return "the message " + first;
  if (type == "error") return "the error box " + first;
  const auto move = record->find("move");
  // RecordJson writes a null move until a story record has been applied, and that null ends up
  // here too.
  if (move == record->end() || !move->is_string()) return "no move, " + first;
  return "move " + move->get<std::string>() + " " + first;
}

// Where a record happened, as the author's choices file has it.
std::string StepOf(const Json& record) {
  const auto step = record.find("step");
  if (step == record.end() || !step->is_number_integer() || step->get<int>() == 0) {
    return record.contains("from") ? "the start" : "start-up";
  }
  // Input "2" that picked NAME at step 3 gives "step 3 (input 2 = NAME)", while input "=NAME"
  // gives "step 3 (input =NAME)".
  const std::string input = StringOf(record, "input");
  std::string where = "step " + std::to_string(step->get<int>()) + " (input " + input;
  // "=NAME" already says the name it picked.
  const auto picked = record.find("picked");
  if (picked != record.end() && picked->is_string() && input != "=" + picked->get<std::string>()) {
    where += " = " + picked->get<std::string>();
  }
  return where + ")";
}

// A record's arrays and objects nest two deep; one that nests past this is
// no record, and parsing it would cost a stack frame per level.
constexpr int kMaxDepth = 16;

std::string Value(const Json& value) { return Shorten(JsonLine(value), 120); }

// A line per field that differs, the text by its first differing line.
std::string FieldDifferences(const Json& expected, const Json& actual) {
  std::string out;
  auto field = [&](const std::string& key) {
    const auto e = expected.find(key);
    const auto a = actual.find(key);
    // Stands in for a field one side lacks, so both sides can be compared as values.
    const Json missing;
    const Json& ev = e != expected.end() ? *e : missing;
    const Json& av = a != actual.end() ? *a : missing;
    if (ev == av) return;
    if (key == "text" && ev.is_string() && av.is_string()) {
      // The lines are views into the strings held by the two records, which get_ref reaches
      // without copying.
      const auto el = TextLines(ev.get_ref<const std::string&>());
      const auto al = TextLines(av.get_ref<const std::string&>());
      std::size_t i = 0;
      while (i < el.size() && i < al.size() && el[i] == al[i]) ++i;
      const auto line = [](const std::vector<std::string_view>& lines, std::size_t n) {
        return n < lines.size() ? JsonLine(std::string(lines[n])) : std::string("(no line)");
      };
      out += "  text, line " + std::to_string(i + 1) + ": expected " + Shorten(line(el, i), 120) + ", got " +
             Shorten(line(al, i), 120);
      // With "a\n" against "a\r\n" the lines are equal and i ends at 1, past both lists. The
      // report then says "(no line)" for both sides, and this note tells why the texts still
      // differ.
      if (i >= el.size() && i >= al.size()) out += " (the line ends differ)";
      out += '\n';
      return;
    }
    // "nothing" means the key is absent; a key that is present with a null value is shown as null.
    out += "  " + key + ": expected " + (ev.is_null() && e == expected.end() ? "nothing" : Value(ev)) + ", got " +
           (av.is_null() && a == actual.end() ? "nothing" : Value(av)) + '\n';
  };
  // Keys of the expected record come first, in their saved order, then those found in the actual
  // record alone, so no field is reported twice.
  for (const auto& [key, value] : expected.items()) field(key);
  for (const auto& [key, value] : actual.items()) {
    if (!expected.contains(key)) field(key);
  }
  return out;
}

}  // namespace

// An indent of -1 puts no line breaks between values, and dump escapes those inside strings. A
// record therefore stays on one line, which GoldenTranscript relies on when it splits the file at
// line feeds.
std::string JsonLine(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json RecordJson(const PlayRecord& record) {
  Json json;
  switch (record.type) {
    case PlayRecord::Type::kScreen: {
      // A screen record must have both `choices` and `events` set, as Player::Emit does; they are
      // dereferenced without a check.
      Json choices = Json::array();
      for (const std::string& name : *record.choices) choices.push_back(DisplayText(name));
      Json events = Json::array();
      for (const TDataParam& slot : record.events->data_param()) events.push_back(DisplayText(slot.code));
      json = {{"type", "screen"}, {"text", DisplayText(record.text)}, {"choices", choices}};
      // No selection is written as null instead of -1. Otherwise the number counts from 0, unlike
      // the numbers in the plain list.
      json["selected"] = record.selected >= 0 ? Json(record.selected) : Json(nullptr);
      json["events"] = events;
      break;
    }
    case PlayRecord::Type::kMessage:
      json = {{"type", "message"}, {"text", DisplayText(record.text)}};
      break;
    case PlayRecord::Type::kError:
      json = {{"type", "error"}, {"text", DisplayText(record.text)}};
      break;
  }
  // These four keys are written for every type of record, with null for an absent text. "from"
  // below appears only in a record that carries a start.
  json["step"] = record.step;
  json["input"] = OptionalText(record.input, false);
  json["picked"] = OptionalText(record.picked, true);
  json["move"] = OptionalText(record.move, true);
  if (record.from != nullptr) {
    Json ended = Json::array();
    for (const std::string& key : record.from->ended) ended.push_back(DisplayText(key));
    json["from"] = {{"move", DisplayText(record.from->move)}, {"events", ended}};
  }
  return json;
}

void TranscriptWriter::Write(const PlayRecord& record) {
  if (format_ == PlayFormat::kJson) {
    out_ << JsonLine(RecordJson(record)) << '\n';
    return;
  }
  const bool raw = format_ == PlayFormat::kRaw;
  // Plain text is for a terminal, which must not take a story's bytes as commands.
  const auto shown = [raw](std::string_view text) { return raw ? std::string(text) : TerminalSafe(DisplayText(text)); };
  // The start gets its own line ahead of the record, made terminal-safe even in raw format.
  if (record.from != nullptr) out_ << "[from] " << TerminalSafe(DescribeStart(*record.from)) << '\n';
  switch (record.type) {
    case PlayRecord::Type::kScreen: {
      out_ << (raw ? std::string(record.text) : TerminalText(record.text));
      if (!record.text.ends_with('\n')) out_ << '\n';
      out_ << "--\n";
      const auto& names = *record.choices;
      for (std::size_t i = 0; i < names.size(); ++i) {
        // The printed number counts from 1, as Player::Choose expects, while `selected` counts
        // from 0: a selected value of 0 marks item 1, and -1 marks none.
        out_ << "  " << i + 1 << ". " << shown(names[i]) << (static_cast<int>(i) == record.selected ? "  <" : "")
             << '\n';
      }
      out_ << '\n';
      // A person may be waiting at a terminal for this screen.
      out_.flush();
      break;
    }
    case PlayRecord::Type::kMessage:
      out_ << "[message] " << shown(record.text) << '\n';
      break;
    case PlayRecord::Type::kError:
      out_ << "[error] " << shown(record.text) << '\n';
      break;
  }
}

GoldenTranscript::GoldenTranscript(std::string path, std::string_view bytes) : path_(std::move(path)) {
  std::size_t number = 0;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    // A last line without a line feed is taken whole, which empties `bytes` and ends the loop.
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    // The depth must be checked before parsing, which is the step that deep nesting would make
    // costly.
    if (NestsDeeperThan(line, kMaxDepth)) {
      throw InputError(Where(number) + "not a record of a --json transcript: nested deeper than " +
                       std::to_string(kMaxDepth));
    }
    Json record = Json::parse(line, nullptr, false);
    // With exceptions turned off, parse marks bad input as discarded instead of throwing. Only the
    // presence of "type" is required here; other fields are checked where they are read.
    if (record.is_discarded() || !record.is_object() || !record.contains("type")) {
      throw InputError(Where(number) + "not a record of a --json transcript");
    }
    records_.push_back({std::move(record), number});
  }
}

std::optional<StartState> GoldenTranscript::start() const {
  if (records_.empty()) return std::nullopt;
  const Json& first = records_.front().record;
  const auto from = first.find("from");
  if (from == first.end()) return std::nullopt;
  // If "from" is not an object, find returns end(), and the check below fails before either
  // iterator is dereferenced.
  const auto move = from->find("move");
  const auto events = from->find("events");
  std::vector<std::string> keys;
  bool ok = from->is_object() && move != from->end() && move->is_string() && events != from->end() &&
            events->is_array();
  // When the shape is wrong the loop runs over an empty array, so `events` is not dereferenced. A
  // key that is not a string clears `ok` for good, and the keys after it are passed over.
  for (const Json& key : ok ? *events : Json::array()) {
    ok = ok && key.is_string();
    if (ok) keys.push_back(key.get<std::string>());
  }
  if (!ok) throw InputError(Where(records_.front().line) + "its \"from\" is no start: a move and a list of events");
  // RecordJson saved these texts decoded, so they go through the same reading as typed ones to
  // become CP932 bytes again.
  StartStateReading read = ReadStartState(move->get<std::string>(), keys, "\"from\"", "\"from\"'s events");
  if (!read.error.empty()) throw InputError(Where(records_.front().line) + read.error);
  return std::move(read.state);
}

std::vector<Json> GoldenTranscript::Records() const {
  std::vector<Json> records;
  records.reserve(records_.size());
  for (const Line& line : records_) records.push_back(line.record);
  return records;
}

std::string GoldenTranscript::Where(std::size_t line) const {
  return PictureControls(path_) + ":" + std::to_string(line) + ": ";
}

bool GoldenTranscript::Compare(const Json& actual) {
  if (!difference_.empty()) return false;
  if (next_ == records_.size()) {
    const std::size_t line = records_.empty() ? 1 : records_.back().line + 1;
    difference_ =
        Where(line) + StepOf(actual) + ": expected " + Describe(nullptr) + ", got " + Describe(&actual) + '\n';
    return false;
  }
  const Line& expected = records_[next_];
  // The whole records are compared, step and input included. next_ moves only on a match.
  if (expected.record == actual) {
    ++next_;
    return true;
  }
  const std::string was = Describe(&expected.record);
  const std::string now = Describe(&actual);
  // "expected move 005 '…', got 002 '…'": the second "move" goes without saying.
  const std::string got = was.starts_with("move ") && now.starts_with("move ") ? now.substr(5) : now;
  // Two records can have the same short description, for example when only the selection changed.
  // The line then says "differs", and the field lines below it show where.
  difference_ = Where(expected.line) + StepOf(actual) + ": " +
                (was == now ? was + " differs" : "expected " + was + ", got " + got) + '\n' +
                FieldDifferences(expected.record, actual);
  return false;
}

bool GoldenTranscript::NoChoice(int step, std::string_view input, std::string_view why) {
  if (!difference_.empty()) return false;
  // A golden run with no records left has none for this step, so the two agree.
  if (next_ == records_.size()) return true;
  const Line& expected = records_[next_];
  const auto golden_step = expected.record.find("step");
  // Suppose choice 4 names no item. If the next golden record has step 4, the saved run did take a
  // choice there, which is a difference. If it has step 5, neither run has a record for step 4,
  // and next_ stays where it is for the next Compare.
  if (golden_step == expected.record.end() || *golden_step != step) return true;
  difference_ = Where(expected.line) + "step " + std::to_string(step) + " (input " + std::string(input) +
                "): expected " + Describe(&expected.record) + ", got no choice: " + std::string(why) + '\n';
  return false;
}

bool GoldenTranscript::End() {
  if (!difference_.empty()) return false;
  if (next_ == records_.size()) return true;
  const Line& expected = records_[next_];
  // The run has no record to take the step from, so the golden one supplies it.
  difference_ = Where(expected.line) + StepOf(expected.record) + ": expected " + Describe(&expected.record) + ", got " +
                Describe(nullptr) + '\n';
  return false;
}

}  // namespace velmora
