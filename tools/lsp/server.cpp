/*
 * Answers an editor's messages about story files and sends it diagnostics, taking open files from
 * the editor and the others from disk. Feed cuts the input into frames, Handle turns each into a
 * message and its reply, and Dispatch routes it; after the frames, changed stories are checked and
 * published. Document events mark a StoryState as changed, and requests go through CheckedStory
 * first so that answers fit the current text. Explorations run on a worker: ScheduleExplore takes
 * the texts, RunDue starts the job and TakeOutcomes brings in the result, with generation numbers
 * telling older texts from newer ones.
 */
#include "tools/lsp/server.h"

#include "display/cp932.h"
#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/detail_text.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/static_checker.h"
#include "tools/cli/json_nesting.h"
#include "tools/lsp/navigation.h"
#include "tools/lsp/play_here.h"
#include "tools/lsp/play_pane.h"
#include "tools/lsp/record_at.h"
#include "tools/lsp/story_diagnostics.h"
#include "tools/play/choice_input.h"
#include "tools/play/choices_file.h"
#include "tools/player/start_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <set>
#include <utility>
#include <vector>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace velmora::lsp {
namespace {

using nlohmann::json;

// Deeper JSON than this is no message of the protocol; refusing it keeps
// every walk over a message shallow.
constexpr int kMaxDepth = 64;

// A request the server answers with an error.
class RequestError : public std::runtime_error {
 public:
  RequestError(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// The reference points into `object`, so it must not outlive it. A value that is no object fails
// like one without the key, which lets callers chain lookups without checking each level.
const json& Member(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) {
    throw RequestError(ErrorCode::kInvalidParams, std::string("missing \"") + key + "\"");
  }
  return object[key];
}

const std::string& StringOf(const json& object, const char* key) {
  const json& value = Member(object, key);
  if (!value.is_string()) throw RequestError(ErrorCode::kInvalidParams, std::string("\"") + key + "\" is no string");
  return value.get_ref<const std::string&>();
}

std::uint32_t UnsignedOf(const json& object, const char* key) {
  const json& value = Member(object, key);
  // Negative numbers and numbers with a fraction are refused, and so is 4294967296, the first
  // value that would not fit the 32-bit result.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) {
    throw RequestError(ErrorCode::kInvalidParams, std::string("\"") + key + "\" is no unsigned integer");
  }
  return value.get<std::uint32_t>();
}

Position PositionOf(const json& position) { return {UnsignedOf(position, "line"), UnsignedOf(position, "character")}; }

// A capability that is absent or of another shape counts as not offered, so a client's odd
// capabilities do not make initialize fail here.
bool Offers(const json& capabilities, const char* key, std::string_view encoding) {
  if (!capabilities.is_object() || !capabilities.contains(key) || !capabilities[key].is_array()) return false;
  for (const json& e : capabilities[key]) {
    if (e.is_string() && e.get_ref<const std::string&>() == encoding) return true;
  }
  return false;
}

std::string CodePointText(char32_t c) {
  char hex[16];
  // At least four digits are written, so 0xE9 gives U+00E9. Eight digits, the most a 32-bit value
  // needs, still fit the buffer.
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

std::string Utf8Text(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

// A message body as JSON. A client may send a string holding bytes that are
// not UTF-8: an editor's buffer with a file's bytes as they are, such as a
// table saved with a UTF-8 byte-order mark in front of CP932 text. Each such
// byte is taken as the byte it is, `raw_base` saying where they stand
// (RawBytesAsText), 0 when the body was UTF-8.
json ParseMessage(const std::string& body, char32_t& raw_base) {
  raw_base = 0;
  // Parsing without exceptions gives a discarded value for bad input, which Handle reports. The
  // second reading is tried only after this one fails, so a body that is proper JSON is taken as
  // it is.
  json message = json::parse(body, nullptr, false);
  if (!message.is_discarded()) return message;
  const std::optional<RawBytesText> text = RawBytesAsText(body);
  if (!text || text->raw_base == 0) return message;
  raw_base = text->raw_base;
  return json::parse(text->utf8, nullptr, false);
}

json UnencodableDiagnostics(const TextDocument& text) {
  json list = json::array();
  for (const Unencodable& u : text.unencodable()) {
    // The range covers the single byte that stands at this offset in the encoded text.
    list.push_back({{"range", RangeOf(text, {u.offset, u.offset + 1})},
                    {"severity", 1},
                    {"code", "not-cp932"},
                    {"source", "velmora"},
                    {"message", "'" + Utf8Text(u.code_point) + "' (" + CodePointText(u.code_point) +
                                    ") has no CP932 form: the story's files are CP932, so this text cannot be "
                                    "saved as it is"}});
  }
  return list;
}

// A command's "events", the keys of the events ended at a start, when it has them.
std::optional<std::vector<std::string>> EventsOf(const json& argument) {
  // No list and an empty list mean different things: without one the start's events are left for
  // the callee to choose, while an empty list asks for a start with no event ended.
  std::optional<std::vector<std::string>> events;
  if (argument.contains("events") && !argument["events"].is_null()) {
    const json& keys = argument["events"];
    if (!keys.is_array()) throw RequestError(ErrorCode::kInvalidParams, "\"events\" is no array");
    events.emplace();
    for (const json& key : keys) {
      if (!key.is_string()) throw RequestError(ErrorCode::kInvalidParams, "an event's key is a string");
      events->push_back(key.get<std::string>());
    }
  }
  return events;
}

// A saved playthrough's NAME from a command's "path": absolute, with or without its suffix.
std::string PlaythroughName(const json& argument) {
  std::string name = StringOf(argument, "path");
  if (!name.starts_with('/')) {
    throw RequestError(ErrorCode::kInvalidParams, "\"path\" is an absolute path: '" + name + "' is not");
  }
  for (const std::string_view suffix : {std::string_view(kChoicesSuffix), std::string_view(kTranscriptSuffix)}) {
    // A name may be given as either of the two files: /w/run.choices and /w/run.jsonl both give
    // /w/run.
    if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

}  // namespace

// Everything known about one story folder. The table and details pointers do not own their
// documents, which documents_ holds, so DidClose clears them before it erases one. The story's
// detail source keeps a pointer to this object, so it has to stay at one address; stories_ holds
// it through a unique_ptr for as long as any of its files is open.
struct Server::StoryState {
  std::string root;
  std::string table_uri;
  std::string folder;  // the working folder the reproduction lines name
  Document* table = nullptr;
  std::map<std::string, Document*, std::less<>> details;  // open detail texts, by id
  bool dirty = true;  // its table, or which of its files are open, changed since the last check
  std::set<std::string, std::less<>> edited;  // the open detail texts edited since, each to be checked alone
  // Goes up with each change of a text. An exploration carries the number its texts were taken at,
  // and Publish calls its findings stale when the two differ.
  std::uint64_t generation = 0;

  // The last check: the story over the table's bytes then, and its analysis without playing.
  std::unique_ptr<MemoryStory> story;
  std::unique_ptr<Analysis> checked;
  std::optional<TextDocument> disk_table;  // the table read from its file, when it is not open
  // The open detail texts checked alone since, by id: the records that show
  // each, which only the table changes, and the analysis of its text now.
  struct DetailCheck {
    std::optional<std::vector<std::uint32_t>> shown_by;
    std::unique_ptr<Analysis> checked;
  };
  std::map<std::string, DetailCheck, std::less<>> detail_checks;
  std::map<std::string, std::string, std::less<>> served;  // detail files read, by id
  // The last exploration, kept on screen until the next one replaces it.
  std::optional<ExploreOutcome> explored;
  std::optional<Clock::time_point> explore_due;
  // What explore_due starts: the texts as they stood at the open, close or save that asked for it.
  ExploreJob due_job;
  // Empty lists are left out, so a URI that is present here has findings on screen that may have
  // to be cleared.
  std::map<std::string, std::string> published;  // by URI, the diagnostics last sent there
  std::unordered_map<std::uint32_t, json> diagnostic_of;  // each cause checked, as it was published
  std::uint64_t checks = 0;  // how many times any of its text has been checked
  // The play pane's playthrough, played last at `pane_checks`, and what was last sent of it.
  std::unique_ptr<PlayPane> pane;
  // Compared with `checks` to see whether any text has been checked since the pane was last played
  // or answered.
  std::uint64_t pane_checks = 0;
  std::string pane_sent;

  // An open table wins over the one read from disk. The result is null only when the table is not
  // open and no check has read it.
  const TextDocument* table_text() const { return table ? &table->text : disk_table ? &*disk_table : nullptr; }
};

Server::Server(Send send, ServerOptions options, std::function<void()> wake)
    : send_(std::move(send)), options_(options), reader_(options.max_message) {
  // Without exploration there is no worker, and the methods that use it test for that. An empty
  // `wake` is replaced by a function that does nothing, so the worker has something to call.
  if (options_.explore) worker_ = std::make_unique<ExploreWorker>(wake ? std::move(wake) : [] {});
}

// Defined here because destroying the unique_ptrs in stories_ needs the complete StoryState.
Server::~Server() = default;

void Server::Trace(std::string_view line) const {
  if (log_) log_(line);
}

void Server::Write(const json& message) {
  // Bytes that are not UTF-8 are written as replacement characters; the default handler would
  // throw in the middle of a reply.
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // When the output is gone nothing more can be told to the client, so done_ ends the loop in Feed
  // and the exit status reports the failure.
  if (!send_(Framed(body))) {
    Trace("the output failed: stopping");
    done_ = true;
    exit_status_ = 1;
  }
}

void Server::Reply(const json& id, json result) {
  Write({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::ReplyError(const json& id, ErrorCode code, const std::string& message) {
  Trace("error " + std::to_string(static_cast<int>(code)) + ": " + message);
  Write({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", static_cast<int>(code)}, {"message", message}}}});
}

void Server::Notify(const std::string& method, json params) {
  Write({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Server::Feed(std::string_view bytes) {
  reader_.Append(bytes);
  // The frames that have arrived are handled before the stories are refreshed, so a burst of edits
  // costs one check at the end unless a request between them needs an answer sooner.
  while (!done_) {
    std::optional<FrameReader::Frame> frame = reader_.Next();
    if (!frame) break;
    if (!frame->error.empty()) {
      // A broken frame has no id to answer to, so the error goes out with a null one and reading
      // goes on with the next frame.
      ReplyError(nullptr, ErrorCode::kParseError, "bytes that are no message: " + frame->error);
    } else {
      Handle(frame->body);
    }
  }
  for (auto& [root, story] : stories_) {
    if (!done_) Refresh(*story);
    if (!done_) RefreshPane(*story);
  }
}

void Server::EndOfInput() {
  if (reader_.pending()) Trace("the input ended inside a message");
  if (!done_) Trace("the input ended without exit");
  done_ = true;
}

void Server::Handle(const std::string& body) {
  // The depth is measured on the raw text, before the parser or any walk over the message can
  // recurse into it.
  if (NestsDeeperThan(body, kMaxDepth)) {
    ReplyError(nullptr, ErrorCode::kInvalidRequest, "the message nests deeper than " + std::to_string(kMaxDepth));
    return;
  }
  // raw_base_ belongs to this message: DidOpen and DidChange use it to turn its text back into
  // bytes, and the next message sets it anew.
  const json message = ParseMessage(body, raw_base_);
  if (message.is_discarded()) {
    ReplyError(nullptr, ErrorCode::kParseError, "the message is not JSON");
    return;
  }
  if (!message.is_object()) {
    ReplyError(nullptr, ErrorCode::kInvalidRequest, "a message is a JSON object");
    return;
  }
  const bool request = message.contains("id");
  // For a notification this refers to the message itself, only so that the reference has something
  // to bind to; `request` has to be tested before it is used as an id.
  const json& id = request ? message["id"] : message;
  if (request && !id.is_string() && !id.is_number_integer() && !id.is_null()) {
    ReplyError(nullptr, ErrorCode::kInvalidRequest, "an id is a number or a string");
    return;
  }
  const json no_id = nullptr;
  const json& reply_id = request ? id : no_id;
  if (!message.contains("method")) {
    Trace("a response, which this server never asks for: ignored");
    return;
  }
  if (!message["method"].is_string() || !message.contains("jsonrpc") || message["jsonrpc"] != "2.0") {
    ReplyError(reply_id, ErrorCode::kInvalidRequest, "a request has \"jsonrpc\": \"2.0\" and a string \"method\"");
    return;
  }
  const std::string& method = message["method"].get_ref<const std::string&>();
  const json empty = json::object();
  // "params" may be left out, or null for the methods that take none.
  const json& params = message.contains("params") && !message["params"].is_null() ? message["params"] : empty;
  Trace((request ? "request " : "notification ") + method);
  // Before initialize, a request gets an error and a notification is dropped, since nothing may be
  // sent in answer to one. Exit is let through so that the process can still be ended.
  if (!initialized_ && method != "initialize" && method != "exit") {
    if (request) ReplyError(reply_id, ErrorCode::kServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (shut_down_ && method != "exit") {
    if (request) ReplyError(reply_id, ErrorCode::kInvalidRequest, "the server has been shut down");
    return;
  }
  try {
    if (!params.is_object() && !params.is_array()) {
      throw RequestError(ErrorCode::kInvalidParams, "params are an object or an array");
    }
    json result = Dispatch(method, params, request);
    if (request) Reply(reply_id, std::move(result));
  } catch (const RequestError& e) {
    if (request) {
      ReplyError(reply_id, e.code(), e.what());
    } else {
      // A notification has no reply to carry the error, so the editor gets it as a log message of
      // type 2, a warning. The handlers below stay silent for notifications.
      Notify("window/logMessage", {{"type", 2}, {"message", "velmora-lsp: " + method + ": " + e.what()}});
    }
  } catch (const json::exception& e) {
    if (request) ReplyError(reply_id, ErrorCode::kInvalidParams, e.what());
  } catch (const std::exception& e) {
    if (request) ReplyError(reply_id, ErrorCode::kInternalError, e.what());
  }
}

json Server::Dispatch(const std::string& method, const json& params, bool request) {
  if (method == "initialize") return Initialize(params);
  if (method == "initialized") return nullptr;
  if (method == "shutdown") {
    shut_down_ = true;
    // Running explorations are cancelled here, and RunDue starts no more once shut_down_ is set.
    if (worker_) {
      for (auto& [root, story] : stories_) worker_->Cancel(root);
    }
    return nullptr;
  }
  if (method == "exit") {
    done_ = true;
    // The protocol wants status 0 only for an exit that follows a shutdown.
    exit_status_ = shut_down_ ? 0 : 1;
    return nullptr;
  }
  if (method == "textDocument/didOpen") {
    DidOpen(params);
    return nullptr;
  }
  if (method == "textDocument/didChange") {
    DidChange(params);
    return nullptr;
  }
  if (method == "textDocument/didSave") {
    DidSave(params);
    return nullptr;
  }
  if (method == "textDocument/didClose") {
    DidClose(params);
    return nullptr;
  }
  if (method == "workspace/executeCommand") return ExecuteCommand(params);
  const bool answers = method == "textDocument/definition" || method == "textDocument/references" ||
                       method == "textDocument/hover" || method == "textDocument/documentSymbol" ||
                       method == "textDocument/completion" || method == "textDocument/codeAction" ||
                       method == "textDocument/codeLens";
  if (!answers) {
    // An unknown request has to be answered with an error, while an unknown notification may be
    // ignored.
    if (request) throw RequestError(ErrorCode::kMethodNotFound, "no method " + method);
    return nullptr;
  }
  Document& document = OpenDocument(params);
  // Only a move table has fields to answer about.
  if (document.file.kind != StoryFile::Kind::kMoveTable) {
    if (method == "textDocument/codeAction") {
      // A detail text's fixes are its findings', which its own check or the story's has.
      StoryState& story = StoryOf(document.file.root);
      Refresh(story);
      const auto alone = story.detail_checks.find(document.file.detail_id);
      // A detail text edited since the last full check has an analysis of its own, newer than the
      // story's, so that one is preferred.
      const Analysis* analysis = alone != story.detail_checks.end() && alone->second.checked
                                     ? alone->second.checked.get()
                                     : story.checked.get();
      if (analysis == nullptr) return json::array();
      const json& range = Member(params, "range");
      return DetailCodeActions(document.text, document.uri, DisplayText(DetailPath(document.file.detail_id)),
                               PositionOf(Member(range, "start")), PositionOf(Member(range, "end")), *analysis);
    }
    if (method == "textDocument/documentSymbol" || method == "textDocument/codeLens") {
      return json::array();
    }
    if (method == "textDocument/completion") return {{"isIncomplete", false}, {"items", json::array()}};
    // What is left for a detail text is definition, references and hover, for which null says that
    // there is nothing.
    return nullptr;
  }
  // The check comes first because the view pairs the story with the document's text, and positions
  // would be off if the two came from different versions.
  StoryState& story = CheckedStory(document);
  const StoryView view{*story.story, document.text, document.uri, story.root};
  if (method == "textDocument/documentSymbol") return DocumentSymbols(view);
  if (method == "textDocument/codeLens") return PlayLenses(view, ExploredOf(story));
  if (method == "textDocument/codeAction") {
    const json& range = Member(params, "range");
    return CodeActions(view, PositionOf(Member(range, "start")), PositionOf(Member(range, "end")), *story.checked,
                       story.diagnostic_of);
  }
  const Position at = PositionOf(Member(params, "position"));
  if (method == "textDocument/definition") return Definition(view, at);
  if (method == "textDocument/hover") return Hover(view, at);
  if (method == "textDocument/completion") return Completion(view, at);
  bool declarations = false;
  if (params.contains("context") && params["context"].is_object() && params["context"].contains("includeDeclaration")) {
    // Comparing with true instead of converting makes a value that is no boolean count as false
    // rather than throw.
    declarations = params["context"]["includeDeclaration"] == true;
  }
  return References(view, at, declarations);
}

const ExploreResult* Server::ExploredOf(const StoryState& story) {
  // Null until a first exploration has come in; the lenses and the starts of plays then do without
  // its states.
  return story.explored && story.explored->analysis ? story.explored->analysis->explored() : nullptr;
}

json Server::ExecuteCommand(const json& params) {
  const std::string& command = StringOf(params, "command");
  if (command != kPlayCommand && command != kPaneCommand && command != kRecordCommand) {
    throw RequestError(ErrorCode::kInvalidParams, "no command " + command);
  }
  const json& arguments = Member(params, "arguments");
  if (command == kRecordCommand) {
    if (!arguments.is_array() || arguments.size() != 1 || !arguments[0].is_object()) {
      throw RequestError(ErrorCode::kInvalidParams, std::string(kRecordCommand) + " takes one object: uri, line");
    }
    // The URI is wrapped in the shape a textDocument request has, so that OpenDocument applies the
    // same checks to commands.
    Document& document = OpenDocument({{"textDocument", {{"uri", StringOf(arguments[0], "uri")}}}});
    StoryState& story = CheckedStory(document);
    const bool detail = document.file.kind == StoryFile::Kind::kDetail;
    // For a detail text the id alone finds the record, so "line" is not asked for and 0 is passed
    // in its place.
    json answer = RecordAt(PlayView(story), detail ? 0 : UnsignedOf(arguments[0], "line"),
                           detail ? std::optional<std::string_view>(document.file.detail_id) : std::nullopt);
    answer["folder"] = story.folder;
    return answer;
  }
  if (command == kPaneCommand) {
    if (!arguments.is_array() || arguments.size() != 1 || !arguments[0].is_object()) {
      throw RequestError(ErrorCode::kInvalidParams, std::string(kPaneCommand) + " takes one object: uri, action");
    }
    return Playthrough(arguments[0]);
  }
  if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object()) {
    throw RequestError(ErrorCode::kInvalidParams, std::string(kPlayCommand) + " takes one object: uri, line, events");
  }
  const json& argument = arguments[0];
  const std::optional<std::vector<std::string>> events = EventsOf(argument);
  Document& document = OpenDocument({{"textDocument", {{"uri", StringOf(argument, "uri")}}}});
  if (document.file.kind != StoryFile::Kind::kMoveTable) {
    throw RequestError(ErrorCode::kRequestFailed, "only a move table's records can be played from");
  }
  StoryState& story = CheckedStory(document);
  const StoryView view{*story.story, document.text, document.uri, story.root};
  try {
    return PlayFromHere(view, UnsignedOf(argument, "line"), events, ExploredOf(story));
  } catch (const std::invalid_argument& e) {
    // The reason is about the user's text, such as a line without a record, so it goes out as a
    // failed request; uncaught, it would reach Handle and be reported as an internal error.
    throw RequestError(ErrorCode::kRequestFailed, e.what());
  }
}

// Call this only after CheckedStory or Refresh: both the story and the table text are
// dereferenced, and the check is what fills them. The view refers to them without owning them, so
// it must not be kept past the next check.
StoryView Server::PlayView(StoryState& story) {
  return StoryView{*story.story, *story.table_text(), story.table_uri, story.root};
}

json Server::Playthrough(const json& argument) {
  Document& document = OpenDocument({{"textDocument", {{"uri", StringOf(argument, "uri")}}}});
  const std::string& action = StringOf(argument, "action");
  StoryState& story = CheckedStory(document);
  const StoryView view = PlayView(story);
  try {
    if (action == "open") {
      std::optional<StartState> start;
      // "line" is looked at before "move", and with neither the playthrough begins at start-up.
      // "line" needs the table itself, while "move" also works from an open detail text.
      if (argument.contains("line") && !argument["line"].is_null()) {
        if (document.file.kind != StoryFile::Kind::kMoveTable) {
          throw RequestError(ErrorCode::kRequestFailed, "\"line\" is a line of the move table, which this is not");
        }
        start = RecordStart(view, UnsignedOf(argument, "line"), EventsOf(argument), ExploredOf(story));
      } else if (argument.contains("move") && !argument["move"].is_null()) {
        const std::optional<std::vector<std::string>> events = EventsOf(argument);
        StartStateReading read =
            ReadStartState(StringOf(argument, "move"), events ? *events : std::vector<std::string>(), "move", "events");
        if (!read.error.empty()) throw std::invalid_argument(read.error);
        // A start at an id without a record is refused here, before a pane is made for it.
        if (story.story->table().FindMove(read.state.move).last == MoveTable::kNone) {
          throw std::invalid_argument("move '" + StringOf(argument, "move") + "': no record of the move table has it");
        }
        start = std::move(read.state);
      }
      story.pane = std::make_unique<PlayPane>(std::move(start));
      story.pane->Play(view);
    } else if (action == "load") {
      auto pane = std::make_unique<PlayPane>(PlayPane::Load(PlaythroughName(argument)));
      pane->Play(view);
      // The loaded pane replaces the old one only after it has been read and played, so a file
      // that cannot be read leaves the present playthrough as it was.
      story.pane = std::move(pane);
    } else if (action == "close") {
      story.pane.reset();
      story.pane_sent.clear();
      return {{"uri", story.table_uri}, {"closed", true}};
    } else {
      if (!story.pane) throw RequestError(ErrorCode::kRequestFailed, "the story has no playthrough: open or load one");
      PlayPane& pane = *story.pane;
      if (action == "choose") {
        // Without a step the entry is taken from the last screen, the one after all the choices
        // made.
        const std::size_t step = argument.contains("step") ? UnsignedOf(argument, "step") : pane.size();
        pane.Choose(view, step, UnsignedOf(argument, "entry"));
      } else if (action == "back") {
        // Without a step this goes back by one: from 3 choices to 2. With none it stays at 0,
        // because subtracting from an unsigned 0 would wrap round to a huge number.
        const std::size_t step = argument.contains("step") ? UnsignedOf(argument, "step")
                                                           : (pane.size() == 0 ? 0 : pane.size() - 1);
        pane.Back(view, step);
      } else if (action == "agree") {
        pane.Agree();
      } else if (action == "save") {
        const std::string why = pane.Save(view, PlaythroughName(argument), story.folder);
        if (!why.empty()) throw RequestError(ErrorCode::kRequestFailed, why);
      } else if (action != "show") {
        throw RequestError(ErrorCode::kInvalidParams, "no action '" + action + "' of " + kPaneCommand);
      }
    }
  } catch (const std::invalid_argument& e) {
    throw RequestError(ErrorCode::kRequestFailed, e.what());
  } catch (const InputError& e) {
    throw RequestError(ErrorCode::kRequestFailed, e.what());
  }
  json answer = story.pane->Describe();
  answer["uri"] = story.table_uri;
  story.pane_checks = story.checks;
  // Kept in the form RefreshPane builds, "uri" included, so that the two strings can be compared
  // directly.
  story.pane_sent = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  return answer;
}

void Server::RefreshPane(StoryState& story) {
  // Nothing is replayed unless some text has been checked since the pane was last brought up to
  // date, so messages that change nothing cost no replay.
  if (!story.pane || !story.story || story.pane_checks == story.checks) return;
  story.pane_checks = story.checks;
  story.pane->Play(PlayView(story));
  json answer = story.pane->Describe();
  answer["uri"] = story.table_uri;
  std::string sent = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  // Many edits do not touch what the playthrough shows, and the editor is told only when the whole
  // answer differs from the last one sent.
  if (sent == story.pane_sent) return;
  story.pane_sent = std::move(sent);
  Notify(kPaneNotification, std::move(answer));
}

json Server::Initialize(const json& params) {
  if (initialized_) throw RequestError(ErrorCode::kInvalidRequest, "the server is initialized already");
  if (!params.is_object()) throw RequestError(ErrorCode::kInvalidParams, "initialize takes an object");
  const json none = json::object();
  const json& capabilities = params.contains("capabilities") ? params["capabilities"] : none;
  const json& general = capabilities.is_object() && capabilities.contains("general") ? capabilities["general"] : none;
  const bool legacy = Offers(capabilities, "offsetEncoding", "utf-8");
  // UTF-16 is the protocol's default, so UTF-8 is used only when the client offers it, either in
  // positionEncodings or in the older offsetEncoding list. Documents opened later count their
  // positions in this unit.
  units_ = Offers(general, "positionEncodings", "utf-8") || legacy ? Units::kUtf8 : Units::kUtf16;
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const json& o = params["initializationOptions"];
    // Seconds and mebibytes, as velmora-check's --explore-time and --explore-memory.
    if (o.contains("exploreTime") && o["exploreTime"].is_number() && o["exploreTime"].get<double>() >= 0 &&
        o["exploreTime"].get<double>() <= 3.2e7) {
      // Fractions of a second are kept: 1.5 becomes 1500 milliseconds. A value out of range or of
      // another type is passed over and the budget from the start-up options stays.
      options_.budget.time = std::chrono::milliseconds(static_cast<std::int64_t>(o["exploreTime"].get<double>() * 1000));
    }
    if (o.contains("exploreMemory") && o["exploreMemory"].is_number_unsigned() &&
        o["exploreMemory"].get<std::uint64_t>() <= (std::uint64_t{1} << 40)) {
      // Shifting by 20 turns mebibytes into bytes, so 512 becomes 536870912. The limit of 2^40
      // keeps the result at 2^60 or below, within 64 bits.
      options_.budget.memory = o["exploreMemory"].get<std::size_t>() << 20;
    }
  }
  initialized_ = true;
  const std::string encoding = units_ == Units::kUtf8 ? "utf-8" : "utf-16";
  json result = {
      {"capabilities",
       {{"positionEncoding", encoding},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({","})}}},
        {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
        {"codeLensProvider", {{"resolveProvider", false}}},
        {"executeCommandProvider", {{"commands", json::array({kPlayCommand, kPaneCommand, kRecordCommand})}}}}},
      {"serverInfo", {{"name", "velmora-lsp"}, {"version", VELMORA_VERSION}}}};
  // A client that asked through the older key looks for the answer under that key as well.
  if (legacy) result["offsetEncoding"] = encoding;
  return result;
}

// Finds the open document that params name, with a separate error for a URI that is no file path,
// a file outside a story and a file that is not open. The reference holds until that document is
// closed.
Server::Document& Server::OpenDocument(const json& params) {
  const std::string& uri = StringOf(Member(params, "textDocument"), "uri");
  const auto path = PathOfUri(uri);
  if (!path) throw RequestError(ErrorCode::kInvalidParams, "'" + uri + "' is no plain file: URI");
  if (!StoryFileOf(*path)) {
    throw RequestError(ErrorCode::kRequestFailed,
                       "'" + *path + "' is no file of a story (…/text/move/mo_000.txt or …/text/detail_m/dm_*.txt)");
  }
  const auto it = documents_.find(uri);
  if (it == documents_.end()) throw RequestError(ErrorCode::kRequestFailed, "'" + uri + "' is not open");
  return *it->second;
}

Server::StoryState& Server::StoryOf(const std::string& root) {
  auto& slot = stories_[root];
  if (!slot) {
    // The state is made on first use, and its table URI comes from the root, so findings can be
    // placed in the table even while only a detail text is open.
    slot = std::make_unique<StoryState>();
    slot->root = root;
    slot->table_uri = UriOfPath(MoveTableFile(root));
    slot->folder = WorkingFolder(root);
  }
  return *slot;
}

void Server::DidOpen(const json& params) {
  const json& item = Member(params, "textDocument");
  const std::string& uri = StringOf(item, "uri");
  const std::string& text = StringOf(item, "text");
  const auto path = PathOfUri(uri);
  const auto file = path ? StoryFileOf(*path) : std::nullopt;
  if (!file) {
    throw RequestError(ErrorCode::kInvalidParams, "'" + uri + "' is no file of a story: nothing is checked there");
  }
  // The file's own bytes when the editor holds exactly what they say, so
  // that characters with two CP932 forms keep the one the file has.
  Cp932Bytes bytes;
  bool from_file = false;
  try {
    std::string on_disk = ReadStoryFile(*path);
    // Decoding the file and comparing it with the editor's text shows whether they say the same.
    // Files with invalid CP932 are left to the encoder below, and so is a file that cannot be
    // read, which may simply not have been saved yet.
    if (!HasInvalidCp932(on_disk) && DisplayText(on_disk) == text) {
      bytes.bytes = std::move(on_disk);
      from_file = true;
    }
  } catch (const IoError&) {
  }
  if (!from_file) bytes = EncodeCp932(text, raw_base_);
  auto document = std::make_unique<Document>(
      Document{uri, *file, TextDocument(std::move(bytes), units_), item.contains("version") && item["version"].is_number_integer() ? item["version"].get<std::int64_t>() : 0});
  // A second open of the same URI replaces the first. Closing may forget the whole story, so the
  // state is looked up only afterwards.
  if (const auto old = documents_.find(uri); old != documents_.end()) DidClose(params);
  Document& doc = *documents_.emplace(uri, std::move(document)).first->second;
  StoryState& story = StoryOf(file->root);
  if (file->kind == StoryFile::Kind::kMoveTable) {
    story.table = &doc;
  } else {
    story.details[file->detail_id] = &doc;
  }
  MarkChanged(story, true);
}

void Server::DidChange(const json& params) {
  Document& doc = OpenDocument(params);
  // The checked story was built over the table's bytes from before this edit, so it is let go
  // before the text changes.
  if (doc.file.kind == StoryFile::Kind::kMoveTable) DropCheck(StoryOf(doc.file.root));
  const json& item = params["textDocument"];
  if (item.contains("version") && item["version"].is_number_integer()) doc.version = item["version"];
  const json& changes = Member(params, "contentChanges");
  if (!changes.is_array()) throw RequestError(ErrorCode::kInvalidParams, "\"contentChanges\" is no array");
  // The changes apply in order, each range counting in the text the one before it left, so they
  // cannot be reordered or gathered into one.
  for (const json& change : changes) {
    const std::string& text = StringOf(change, "text");
    if (change.contains("range")) {
      const json& range = change["range"];
      const std::size_t begin = doc.text.OffsetOf(PositionOf(Member(range, "start")));
      const std::size_t end = doc.text.OffsetOf(PositionOf(Member(range, "end")));
      // The ends are put in order first, so a range sent backwards replaces the same stretch of
      // text.
      doc.text.Replace(std::min(begin, end), std::max(begin, end), text, raw_base_);
    } else {
      // A change without a range carries the whole new text.
      doc.text = TextDocument(EncodeCp932(text, raw_base_), units_);
    }
  }
  StoryState& story = StoryOf(doc.file.root);
  if (doc.file.kind == StoryFile::Kind::kDetail) {
    // A detail text can be checked alone, but a change of the table affects the whole story.
    // Neither starts an exploration, which waits for an open, a close or a save.
    MarkEdited(story, doc.file.detail_id);
  } else {
    MarkChanged(story, false);
  }
}

void Server::DidSave(const json& params) {
  Document& doc = OpenDocument(params);
  StoryState& story = StoryOf(doc.file.root);
  // A table that is not open is read again at a save, and explored as read:
  // what was explored of it before is of the text it was.
  if (story.table == nullptr) {
    DropCheck(story);
    ++story.generation;
  }
  ScheduleExplore(story, Clock::now());
}

void Server::DidClose(const json& params) {
  const std::string& uri = StringOf(Member(params, "textDocument"), "uri");
  const auto it = documents_.find(uri);
  if (it == documents_.end()) return;
  // Copied, because the document that holds it is erased before the last use.
  const StoryFile file = it->second->file;
  StoryState& story = StoryOf(file.root);
  if (file.kind == StoryFile::Kind::kMoveTable) {
    story.table = nullptr;
  } else {
    story.details.erase(file.detail_id);
  }
  documents_.erase(it);
  // With its last file closed the story is forgotten altogether; otherwise the closed file counts
  // from disk again, which takes a full check.
  if (story.table == nullptr && story.details.empty()) {
    Forget(story);
  } else {
    MarkChanged(story, true);
  }
}

void Server::Forget(StoryState& story) {
  if (worker_) worker_->Cancel(story.root);
  if (story.pane) Notify(kPaneNotification, {{"uri", story.table_uri}, {"closed", true}});
  for (const auto& [uri, sent] : story.published) {
    // The editor keeps diagnostics until told otherwise, so each file that still shows some is
    // sent an empty list.
    if (sent != "[]") Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  }
  // This destroys `story`, so it has to come last, and callers must not use their reference
  // afterwards.
  stories_.erase(story.root);
}

void Server::MarkChanged(StoryState& story, bool explore_now) {
  story.dirty = true;
  ++story.generation;
  // What the last exploration found stays on screen, marked as from the last save, until the next one.
  if (explore_now) ScheduleExplore(story, Clock::now());
}

void Server::ScheduleExplore(StoryState& story, Clock::time_point when) {
  if (!worker_) return;
  // The texts are taken now: an edit handled before the job starts is not what was saved.
  ExploreJob job;
  job.root = story.root;
  job.generation = story.generation;
  job.folder = story.folder;
  job.budget = options_.budget;
  // When the table is not open the job is left without one, and RunDue fills it in from the table
  // on disk.
  if (story.table != nullptr) job.table = story.table->text.shared_bytes();
  for (const auto& [id, doc] : story.details) job.open.emplace(id, doc->text.bytes());
  // A job still waiting is replaced, so several saves in a row lead to one exploration, of the
  // latest texts.
  story.due_job = std::move(job);
  story.explore_due = when;
}

void Server::DropCheck(StoryState& story) {
  story.checked.reset();
  story.story.reset();
  // Setting this makes the next Refresh run a full check, which builds both parts again.
  story.dirty = true;
}

void Server::MarkEdited(StoryState& story, const std::string& detail_id) {
  ++story.generation;
  // The story is not marked dirty: only this text is checked again, and being a set, `edited`
  // holds it once however many edits came in.
  story.edited.insert(detail_id);
}

// Gives the story of a document with its check up to date, and publishes what that check found on
// the way.
Server::StoryState& Server::CheckedStory(Document& document) {
  StoryState& story = StoryOf(document.file.root);
  Refresh(story);
  return story;
}

void Server::Refresh(StoryState& story) {
  // A full check covers the edited detail texts too, so it replaces the single checks. DropCheck
  // leaves no story behind, which also leads here.
  if (story.dirty || !story.story) {
    Check(story);
    Publish(story);
    return;
  }
  for (const Document* doc : CheckEdited(story)) Publish(story, doc);
}

std::vector<Server::Document*> Server::CheckEdited(StoryState& story) {
  std::vector<Document*> checked;
  // The set is emptied as it is taken, so each edit is checked once.
  for (const std::string& id : std::exchange(story.edited, {})) {
    // One closed since was checked with the whole story then.
    const auto open = story.details.find(id);
    if (open == story.details.end()) continue;
    story.story->Reread(id);
    StoryState::DetailCheck& check = story.detail_checks[id];
    // The records that show a text depend on the table alone, so they are looked up once and kept
    // until a full check clears detail_checks.
    if (!check.shown_by) check.shown_by = RecordsShowing(story.story->table(), id);
    check.checked = std::make_unique<Analysis>(AnalyseDetailText(*story.story, id, *check.shown_by));
    checked.push_back(open->second);
    ++story.checks;
  }
  return checked;
}

void Server::Check(StoryState& story) {
  story.checked.reset();
  story.story.reset();
  story.served.clear();
  story.disk_table.reset();
  story.detail_checks.clear();
  story.edited.clear();
  // Cleared together with the results of the last check, before the new one starts reading files.
  story.dirty = false;
  ++story.checks;
  std::string bytes;
  StoryState* state = &story;
  MemoryStory::DetailSource details = [state](std::string_view id) {
    // An open text comes from the editor, unsaved edits included, ahead of the file on disk.
    if (const auto open = state->details.find(id); open != state->details.end()) return open->second->text.bytes();
    // The reader would open such a path; the server opens nothing outside the detail folder.
    if (!InsideDetailFolder(id)) throw IoError(IoCause::kPathNotFound, ENOENT, DetailFile(state->root, id));
    // As the reader reads it: a text past the bound is never held whole.
    std::string read = ReadDetailText(DetailFile(state->root, id));
    // Kept so that Publish can turn offsets in this unopened file into lines using the very bytes
    // that were checked.
    state->served.emplace(std::string(id), read);
    return read;
  };
  if (story.table != nullptr) {
    story.story = std::make_unique<MemoryStory>(std::move(details), story.table->text.shared_bytes());
  } else {
    try {
      bytes = ReadStoryFile(MoveTableFile(story.root));
      // The table is copied here first because the next line moves the same bytes into the story.
      story.disk_table.emplace(Cp932Bytes{bytes, {}, {}}, units_);
      story.story = std::make_unique<MemoryStory>(std::move(details), std::move(bytes));
    } catch (const IoError& e) {
      // An unreadable table becomes an empty document, so table_text still has something to point
      // to, and the error is handed to the story, where RunDue looks for it.
      story.disk_table.emplace(Cp932Bytes{}, units_);
      story.story = std::make_unique<MemoryStory>(std::move(details), std::string(), false, e);
    }
  }
  AnalysisOptions options;
  // Playing through the states is the worker's job; this check runs while the editor waits.
  options.explore = false;
  options.outside_details_unread = true;
  story.checked = std::make_unique<Analysis>(AnalyseStory(*story.story, options));
}

// Sends the findings of the last check: for all files, or with `only` for that one detail text
// after it was checked alone. Lists are gathered by URI in `now`, compared with what was last
// sent, and remembered in `published`.
void Server::Publish(StoryState& story, const Document* only) {
  // Detail findings name the file as the reader's path, decoded.
  std::map<std::string, std::string, std::less<>> detail_of_file;
  for (const auto& [id, doc] : story.details) detail_of_file.emplace(DisplayText(DetailPath(id)), id);
  // emplace keeps the first entry for a name, so an open text stays ahead of a file read from
  // disk.
  for (const auto& [id, bytes] : story.served) detail_of_file.emplace(DisplayText(DetailPath(id)), id);
  std::map<std::string, TextDocument, std::less<>> unopened;
  DiagnosticPlaces places;
  places.table_uri = story.table_uri;
  places.table = story.table_text();
  places.detail_text = [&](std::string_view file) -> const TextDocument* {
    const auto id = detail_of_file.find(file);
    if (id == detail_of_file.end()) return nullptr;
    if (const auto open = story.details.find(id->second); open != story.details.end()) return &open->second->text;
    // The text is built the first time a finding needs it. A map does not move its entries, so the
    // pointer stays good while others are added. An id that is not open came from `served`, so the
    // lookup there finds it.
    return &unopened.try_emplace(id->second, Cp932Bytes{story.served.at(id->second), {}, {}}, units_).first->second;
  };
  places.detail_uri = [&](std::string_view file) {
    return UriOfPath(DetailFile(story.root, detail_of_file.find(file)->second));
  };
  std::map<std::string, json> now;
  if (only == nullptr) {
    // A text checked alone since is told by its own analysis, below.
    DiagnosticPlaces whole = places;
    whole.detail_text = [&](std::string_view file) -> const TextDocument* {
      const auto id = detail_of_file.find(file);
      // Returning null here keeps this text's older findings out; its own analysis supplies them
      // in the next loop.
      if (id != detail_of_file.end() && story.detail_checks.contains(id->second)) return nullptr;
      return places.detail_text(file);
    };
    const bool stale = story.explored && story.explored->generation != story.generation;
    StoryDiagnostics found =
        DiagnosticsOf(*story.checked, story.explored ? story.explored->analysis.get() : nullptr, stale, whole);
    story.diagnostic_of = std::move(found.of_finding);
    now = std::move(found.by_uri);
    if (story.table) {
      for (json& d : UnencodableDiagnostics(story.table->text)) now[story.table_uri].push_back(std::move(d));
    }
  }
  for (const auto& [id, check] : story.detail_checks) {
    const auto open = story.details.find(id);
    if (open == story.details.end() || (only != nullptr && open->second != only)) continue;
    const std::string& uri = open->second->uri;
    now[uri] = std::move(DiagnosticsOf(*check.checked, nullptr, false, places).by_uri[uri]);
  }
  for (const auto& [id, doc] : story.details) {
    if (only != nullptr && doc != only) continue;
    json& list = now[doc->uri];
    // An open detail text gets a list even when nothing was found in it, so the editor hears that
    // it has been checked.
    if (list.is_null()) list = json::array();
    for (json& d : UnencodableDiagnostics(doc->text)) list.push_back(std::move(d));
  }
  if (only == nullptr) {
    // A file that had findings before and has none now gets an empty list, which clears it in the
    // editor.
    for (const auto& [uri, sent] : story.published) now.try_emplace(uri, json::array());
  }
  std::map<std::string, std::string> published;
  for (auto& [uri, list] : now) {
    std::string dump = list.dump(-1, ' ', false, json::error_handler_t::replace);
    const auto open = documents_.find(uri);
    const auto before = story.published.find(uri);
    // Open documents hear after every check; other files only when their findings change.
    if (open != documents_.end() || before == story.published.end() || before->second != dump) {
      json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
      if (open != documents_.end()) params["version"] = open->second->version;
      Notify("textDocument/publishDiagnostics", std::move(params));
    }
    if (dump != "[]") published.emplace(uri, std::move(dump));
  }
  if (only != nullptr) {
    // Every other file keeps what it was last sent.
    story.published.erase(only->uri);
    published.merge(story.published);
  }
  story.published = std::move(published);
}

// Starts the explorations whose time has come and returns when the next one is due, or nothing
// when none is waiting.
std::optional<Server::Clock::time_point> Server::RunDue(Clock::time_point now) {
  std::optional<Clock::time_point> next;
  if (!worker_ || shut_down_) return next;
  for (auto& [root, story] : stories_) {
    if (!story->explore_due) continue;
    if (*story->explore_due > now) {
      next = next ? std::min(*next, *story->explore_due) : *story->explore_due;
      continue;
    }
    // Time and job are taken out before the start, so each is used once, and handling it may set
    // up a new one.
    story->explore_due.reset();
    ExploreJob job = std::exchange(story->due_job, {});
    if (!job.table) {
      // The table on disk as last read: checked and explored as one text. Any
      // open or close of the table since asked for a job of its own.
      Refresh(*story);
      // A table that could not be read has nothing to explore.
      if (story->story->table_error()) continue;
      job.table = story->disk_table->shared_bytes();
    }
    Trace("exploring " + root);
    worker_->Start(std::move(job));
  }
  return next;
}

void Server::TakeOutcomes() {
  if (!worker_) return;
  for (ExploreOutcome& outcome : worker_->Take()) {
    const auto it = stories_.find(outcome.root);
    // The story may have been closed while the worker was busy, and its result then has nowhere to
    // go.
    if (it == stories_.end() || done_) continue;
    StoryState& story = *it->second;
    // An exploration of an older text than the one shown never replaces it.
    if (story.explored && story.explored->generation > outcome.generation) continue;
    Trace("explored " + outcome.root + ": " + std::to_string(outcome.analysis->explored()->states) + " states");
    // The edits are checked without Refresh because that would publish too; the one Publish below
    // then tells the new check and the new exploration together.
    if (story.dirty || !story.story) {
      Check(story);
    } else {
      CheckEdited(story);
    }
    // The outcome is moved from here on, so the trace above had to read it first.
    story.explored = std::move(outcome);
    Publish(story);
  }
}

}  // namespace velmora::lsp
