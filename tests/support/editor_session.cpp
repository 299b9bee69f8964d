/*
 * Writes out an editor's side of a session in sending order, without talking to a server.
 * EditorSessionOver drives a Script, whose Notify and Ask each append one JSON-RPC body to a
 * shared list; a request's id comes from its place in that list. The files are all opened before
 * the first question is asked, so each answer is given with every document open. Detail texts
 * bypass Notify, since their bytes need not be UTF-8, and join the list as bodies put together by
 * hand.
 */
#include "support/editor_session.h"

#include "display/display_text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A JSON string of `bytes` as they are: only what JSON cannot hold is escaped.
std::string RawJsonString(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    // As a signed char, a byte such as 0x82 would be negative, count as below 0x20 and be escaped;
    // unsigned, it goes out unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// A file's URI as an editor writes it: every byte but a path's plain ones percent-encoded.
std::string FileUri(const fs::path& path) {
  std::string uri = "file://";
  for (const char c : path.string()) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      // Room for one escape and its NUL: a space becomes %20, the byte 0xE3 becomes %E3.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      uri += escaped;
    }
  }
  return uri;
}

// Collects the messages in call order. Strings in `params` must be valid UTF-8, because dump()
// throws on others.
class Script {
 public:
  void Notify(const std::string& method, Json params) {
    session.messages.push_back({Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump()});
  }
  void Ask(const std::string& method, Json params) {
    // One past the messages so far, notifications included, so ids are unique and rising but may
    // skip: initialize gets 1, initialized takes the second place, and the next request gets 3 or
    // more.
    const int id = static_cast<int>(session.messages.size()) + 1;
    session.messages.push_back(
        {Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump(), id});
  }
  // The questions of an editor on the first lines of the file at `uri`.
  void AskAbout(const std::string& uri) {
    const Json document = {{"uri", uri}};
    Ask("textDocument/documentSymbol", {{"textDocument", document}});
    Ask("textDocument/codeLens", {{"textDocument", document}});
    for (int line = 0; line < 4; ++line) {
      for (const int character : {0, 3, 9, 40}) {
        const Json at = {{"textDocument", document}, {"position", {{"line", line}, {"character", character}}}};
        for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/completion"}) {
          Ask(method, at);
        }
        Json references = at;
        references["context"] = {{"includeDeclaration", true}};
        Ask("textDocument/references", references);
      }
      const Json range = {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 80}}}};
      Ask("textDocument/codeAction",
          {{"textDocument", document}, {"range", range}, {"context", {{"diagnostics", Json::array()}}}});
      // Three event lists for each line: none, one, and the same string twice.
      for (const Json& events : {Json::array(), Json::array({"001"}), Json::array({"zz", "zz"})}) {
        Ask("workspace/executeCommand",
            {{"command", "velmora.playFromHere"},
             {"arguments", Json::array({{{"uri", uri}, {"line", line}, {"events", events}}})}});
      }
    }
    const Json start = {{"line", 0}, {"character", 0}};
    // An empty range makes this an insertion at the very start, which pushes the old lines down by
    // one; the hover after the save asks about the edited text.
    Notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", 2}}},
            {"contentChanges", Json::array({{{"range", {{"start", start}, {"end", start}}}, {"text", ",\r\n"}}})}});
    Notify("textDocument/didSave", {{"textDocument", document}});
    Ask("textDocument/hover", {{"textDocument", document}, {"position", start}});
  }

  EditorSession session;
};

}  // namespace

EditorSession EditorSessionOver(const fs::path& root) {
  Script script;
  script.Ask("initialize", {{"capabilities", Json::object()}});
  script.Notify("initialized", Json::object());
  std::vector<std::string> opened;
  const fs::path table = root / "text/move/mo_000.txt";
  // With an error code, a missing table only leaves its didOpen out instead of throwing.
  std::error_code ec;
  if (fs::is_regular_file(table, ec)) {
    const std::string uri = FileUri(table);
    script.Notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", uri},
                                             {"languageId", "velmora"},
                                             {"version", 1},
                                             {"text", DisplayText(Slurp(table))}}}});
    opened.push_back(uri);
  }
  // A missing folder sets ec and yields no files; a failed step ends the walk and keeps what was
  // opened before it.
  for (auto it = fs::recursive_directory_iterator(root / "text/detail_m", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    const std::string uri = FileUri(it->path());
    // Built by hand: the text is the file's bytes, which need not be UTF-8.
    script.session.messages.push_back(
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)" + Json(uri).dump() +
        R"(,"languageId":"velmora","version":1,"text":)" + RawJsonString(Slurp(it->path())) + "}}}"});
    opened.push_back(uri);
  }
  for (const std::string& uri : opened) script.AskAbout(uri);
  script.Ask("shutdown", nullptr);
  script.Notify("exit", nullptr);
  return script.session;
}

}  // namespace velmora::testing
