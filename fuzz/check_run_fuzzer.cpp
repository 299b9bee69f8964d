// velmora-check's own run (RunCheck, what its main calls) on a story laid out
// on disk, in each of its output forms. Whatever the files hold, the run ends
// with a status its --help names, and a JSON or SARIF log is JSON.
#include "tools/check/check_run.h"

#include "disk_story_input.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = velmora::fuzz::LayOut(data, size);
  const velmora::fuzz::StandardStreams quiet;
  for (const auto format : {velmora::ReportFormat::kPlain, velmora::ReportFormat::kJson, velmora::ReportFormat::kSarif}) {
    velmora::CheckRun run;
    run.folder = folder;
    run.report.folder = folder;
    run.report.format = format;
    run.verbose = format == velmora::ReportFormat::kPlain;
    // Enough states for what a small story holds, few enough to stay quick.
    run.exploration.max_states = 2'000;
    run.exploration.folder = folder;
    std::ostringstream out;
    velmora::fuzz::CheckStatus(velmora::RunCheck(run, out));
    if (format != velmora::ReportFormat::kPlain) VELMORA_FUZZ_CHECK(nlohmann::json::accept(out.str()));
  }
  return 0;
}
