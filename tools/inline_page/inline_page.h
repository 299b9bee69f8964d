#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A part that cannot be put inside a page, or a page template that does not fit its parts.
class InlinePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Base64(std::string_view bytes);

// The Content Security Policy's source expression for an inline element's
// exact text: 'sha256-...'.
std::string HashSource(std::string_view text);

// `text` as the page's parser hands it to the element `tag` it is put in (an
// HTML parser reads every CR LF and lone CR as LF, and the policy's hash must
// be of what it reads). Throws InlinePageError when the text would end that
// element early; `what` names the part for the message.
std::string InlinePart(std::string_view what, std::string_view text, std::string_view tag);

// `html` with each {{place}} filled from `values`, each exactly once. Throws
// InlinePageError, naming the template as `what`, for a place it does not
// know, one it has twice, or a value it has no place for.
std::string FillPlaces(std::string_view what, std::string_view html, const std::map<std::string_view, std::string>& values);

}  // namespace velmora
