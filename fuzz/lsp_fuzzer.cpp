// Any bytes as what a client sends velmora-lsp. Whatever they are, the server
// answers without a fault, every message it writes is a framed JSON-RPC 2.0
// object, and the replies are the same whether the bytes come at once or in
// two parts cut anywhere.
#include "tools/lsp/server.h"

#include "fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The replies, each as its text; notifications are only checked for shape.
std::vector<std::string> Replies(std::string_view input, std::size_t cut) {
  std::vector<std::string> replies;
  velmora::lsp::ServerOptions options;
  options.explore = false;
  options.max_message = 1 << 20;
  velmora::lsp::Server server(
      [&](std::string_view frame) {
        const std::size_t end = frame.find("\r\n\r\n");
        VELMORA_FUZZ_CHECK(frame.starts_with("Content-Length: ") && end != std::string_view::npos);
        const std::string_view body = frame.substr(end + 4);
        VELMORA_FUZZ_CHECK(std::to_string(body.size()) == frame.substr(16, end - 16));
        const auto message = nlohmann::json::parse(body, nullptr, false);
        VELMORA_FUZZ_CHECK(message.is_object() && message["jsonrpc"] == "2.0");
        if (message.contains("id")) replies.emplace_back(body);
        return true;
      },
      options);
  server.Feed(input.substr(0, cut));
  if (!server.done()) server.Feed(input.substr(cut));
  server.EndOfInput();
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  VELMORA_FUZZ_CHECK(Replies(input, size) == Replies(input, cut));
  return 0;
}
