// velmora-check's own run (RunCheck, what its main calls) on a story laid out
// on disk, in each of its output forms. Whatever the files hold, the run ends
// with a status its --help names, a JSON or SARIF log is JSON, and the JSON
// log's causes form a forest with every finding counted once.
#include "tools/check/check_run.h"

#include "disk_story_input.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// Every finding that follows names a cause that follows from nothing, each
// cause's count of consequences is the findings that name it, and the
// summary's counts add up to every finding.
void CheckCauses(const nlohmann::json& log) {
  using Place = std::tuple<std::uint64_t, std::uint64_t, std::string>;
  std::map<Place, std::uint64_t> told;   // a cause's place to its consequences, as it says
  std::map<Place, std::uint64_t> named;  // a cause's place to the findings that name it
  std::uint64_t following = 0;
  for (const nlohmann::json& d : log["diagnostics"]) {
    if (d.contains("cause")) {
      const nlohmann::json& c = d["cause"];
      ++named[Place{c["line"], c["column"], c["check"]}];
      ++following;
      VELMORA_FUZZ_CHECK(!d.contains("consequences"));
    } else {
      told[Place{d["line"], d["column"], d["check"]}] += d.value("consequences", std::uint64_t{0});
    }
  }
  for (const auto& [place, n] : named) {
    const auto it = told.find(place);
    VELMORA_FUZZ_CHECK(it != told.end() && it->second == n);
  }
  for (const auto& [place, n] : told) VELMORA_FUZZ_CHECK(n == 0 || named.contains(place));
  const nlohmann::json& summary = log["summary"];
  VELMORA_FUZZ_CHECK(summary["following"] == following);
  VELMORA_FUZZ_CHECK(summary["errors"].get<std::uint64_t>() + summary["warnings"].get<std::uint64_t>() +
                         summary["notes"].get<std::uint64_t>() + following ==
                     log["diagnostics"].size());
}

}  // namespace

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
    run.exploration.budget.memory = std::size_t{1} << 18;
    run.exploration.threads = 1;
    run.exploration.folder = folder;
    std::ostringstream out;
    velmora::fuzz::CheckStatus(velmora::RunCheck(run, out));
    if (format != velmora::ReportFormat::kPlain) VELMORA_FUZZ_CHECK(nlohmann::json::accept(out.str()));
    if (format == velmora::ReportFormat::kJson) CheckCauses(nlohmann::json::parse(out.str()));
  }
  return 0;
}
