#pragma once

#include <filesystem>

namespace velmora::testing {

class TempStory;

// Fills `folder` as velmora-publish's --runtime folder: the page's own parts
// from `web_source` (page.html, page.css, page.js) and a stand-in for the
// runtime's script and module, so that publishing needs no Emscripten build.
void WriteStandInRuntime(const TempStory& folder, const std::filesystem::path& web_source);

}  // namespace velmora::testing
