// velmora-map's own run (RunMap, what its main calls) on a story laid out on
// disk: its DOT, explored and in boxes, and its page. Whatever the files
// hold, the run ends with a status its --help names, leaves nothing
// half-written, and writes its file exactly when it says it did.
#include "tools/map/map_run.h"

#include "disk_story_input.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = velmora::fuzz::LayOut(data, size);
  const velmora::fuzz::StandardStreams quiet;
  // The input's last byte picks the drawing, so that each form sees every story.
  const unsigned form = size == 0 ? 0 : data[size - 1] % 4;
  velmora::MapRun run;
  run.folder = folder;
  run.exploration.folder = folder;
  run.exploration.budget.memory = std::size_t{1} << 18;
  run.exploration.threads = 1;
  run.output = (velmora::fuzz::OutFolder() / "map").string();
  if (form == 1) run.explored = true;
  if (form == 2) run.map.cluster = velmora::MapOptions::Cluster::kPrefix;
  if (form == 3) {
    run.format = "html";
    run.time_limit = std::chrono::seconds(5);
  }
  const int status = velmora::RunMap(run);
  velmora::fuzz::CheckStatus(status);
  velmora::fuzz::CheckNoTemporaries();
  VELMORA_FUZZ_CHECK((status == 0) == std::filesystem::exists(*run.output));
  return 0;
}
