// velmora-publish's own run (RunPublish, what its main calls) on a story laid
// out on disk, over the page's own parts and a stand-in runtime. Whatever the
// files hold, the run ends with a status its --help names, leaves nothing
// half-written, and a run that could not publish wrote no page.
#include "tools/publish/publish.h"

#include "disk_story_input.h"
#include "support/stand_in_runtime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

namespace {

// The runtime's folder, filled once.
const velmora::testing::TempStory& Runtime() {
  static const velmora::testing::TempStory runtime;
  static const bool made = [] {
    velmora::testing::WriteStandInRuntime(runtime, VELMORA_WEB_SOURCE);
    return true;
  }();
  VELMORA_FUZZ_CHECK(made);
  return runtime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = velmora::fuzz::LayOut(data, size);
  const velmora::fuzz::StandardStreams quiet;
  velmora::PublishRun run;
  run.folder = folder;
  run.output = (velmora::fuzz::OutFolder() / "page.html").string();
  run.runtime_folder = Runtime().root().string();
  run.force = size % 2 == 0;
  // The analysis's exploration has fuzzers of its own.
  run.explore = false;
  run.verbose = true;
  std::ostringstream err;
  const int status = velmora::RunPublish(run, err);
  velmora::fuzz::CheckStatus(status);
  velmora::fuzz::CheckNoTemporaries();
  // Said last, on a line of its own (a story's bytes in the lines before may read anything).
  const std::string said = err.str();
  const std::size_t last = said.rfind('\n', said.empty() ? 0 : said.size() - 2);
  const bool wrote = said.compare(last == std::string::npos ? 0 : last + 1, 23, "velmora-publish: wrote ") == 0;
  VELMORA_FUZZ_CHECK(wrote == std::filesystem::exists(run.output));
  VELMORA_FUZZ_CHECK(!wrote || status != 2);
  return 0;
}
