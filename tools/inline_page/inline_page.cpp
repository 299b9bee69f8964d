/*
 * Makes pieces of text fit to embed in an HTML page and assembles the page from a template.
 * InlinePart returns the text in the form a parser reads, and HashSource has to be given that
 * returned text, or the policy's hash won't match the element. FillPlaces then puts the finished
 * values into the template. The functions share no state.
 */
#include "tools/inline_page/inline_page.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace velmora {
namespace {

// Only `text` is folded, so `lower` must already be lower case or it can't match. Only ASCII
// letters change, whatever the locale.
bool ContainsFolded(std::string_view text, std::string_view lower) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return folded.find(lower) != std::string::npos;
}

std::string AsParsed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // CR LF counts as one line end: "a\r\nb" becomes "a\nb", while "\r\r\n" gives two LFs.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  // The length includes padding, so a 32-byte digest gives 44 characters.
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

std::string HashSource(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  return "'sha256-" + Base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::string InlinePart(std::string_view what, std::string_view text, std::string_view tag) {
  std::string parsed = AsParsed(text);
  // The end tag is sought without its '>', since "</script " closes a script too. After "<!--" a
  // script's parser can pass over a later "</script>".
  if (ContainsFolded(parsed, "</" + std::string(tag)) || ContainsFolded(parsed, "<!--")) {
    throw InlinePageError(std::string(what) + " holds '</" + std::string(tag) + "' or '<!--' and cannot be inlined");
  }
  return parsed;
}

std::string FillPlaces(std::string_view what, std::string_view html, const std::map<std::string_view, std::string>& values) {
  std::string out;
  std::set<std::string_view> filled;
  for (std::size_t at = 0;;) {
    const std::size_t open = html.find("{{", at);
    if (open == std::string_view::npos) {
      out.append(html.substr(at));
      break;
    }
    const std::size_t close = html.find("}}", open);
    // The name is matched exactly, spaces included: "{{ a }}" looks up " a ". An unclosed "{{"
    // counts as unknown.
    const auto value = close == std::string_view::npos ? values.end() : values.find(html.substr(open + 2, close - open - 2));
    if (value == values.end() || !filled.insert(value->first).second) {
      throw InlinePageError(std::string(what) + " has an unknown or repeated place '" +
                            std::string(html.substr(open, close == std::string_view::npos ? 2 : close + 2 - open)) + "'");
    }
    // Values are appended without being scanned, so a "{{" inside one stays as text.
    out.append(html.substr(at, open - at)).append(value->second);
    at = close + 2;
  }
  // `filled` holds only keys of `values`, so equal sizes mean each value was placed.
  if (filled.size() != values.size()) throw InlinePageError(std::string(what) + " lacks a place for part of the page");
  return out;
}

}  // namespace velmora
