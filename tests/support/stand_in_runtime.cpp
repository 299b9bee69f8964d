/*
 * Copies the real page parts, then writes a script whose promise always rejects beside a module of
 * eight bytes.
 */
#include "support/stand_in_runtime.h"

#include "support/temp_story.h"

#include <string>

namespace velmora::testing {

void WriteStandInRuntime(const TempStory& folder, const std::filesystem::path& web_source) {
  for (const char* part : {"page.html", "page.css", "page.js"}) {
    std::filesystem::copy_file(web_source / part, folder.root() / part);
  }
  folder.WriteFile("velmora-runtime.js", "var VelmoraRuntime = () => Promise.reject('stand-in');\r\n");
  // The explicit length keeps the bytes from the first NUL on.
  folder.WriteFile("velmora-runtime.wasm", std::string("\0asm\1\0\0\0", 8));
}

}  // namespace velmora::testing
