#pragma once

#include <string_view>

namespace velmora {

// The map page's template and its own style and script, built in from
// tools/map/page/ (embed_page.cmake writes them into map_page_parts.cpp).
extern const std::string_view kMapPageHtml;
extern const std::string_view kMapPageStyle;
extern const std::string_view kMapPageScript;

}  // namespace velmora
