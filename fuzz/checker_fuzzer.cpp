// A move table through the analysis without playing, and velmora-check's report.
// Whatever its bytes, the checks finish without a fault, checking the table in
// several parts side by side finds exactly what checking it in one part
// finds, every finding that follows names a cause that follows from nothing
// and each is counted once, also when a few states are played, and the
// findings are written in every format: the JSON and SARIF logs whole, and
// an output that cannot be written is seen to fail.
#include "engine/memory_story.h"
#include "engine/move_table.h"
#include "support/cause_forest.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/findings.h"
#include "tools/check/report.h"
#include "tools/cli/fd_output.h"

#include <nlohmann/json.hpp>

#include "fuzz_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Two detail texts exist, one of them with a byte that is not CP932; any other is missing.
const std::map<std::string, std::string, std::less<>> kDetails = {{"000", "a\r\n"}, {"001", "ok\r\n\xFF\r\n"}};

// The causes form a forest and every finding is counted once.
void CheckCauses(const velmora::Analysis& analysis) {
  const std::string breach = velmora::testing::CauseForestBreach(analysis);
  if (!breach.empty()) std::fprintf(stderr, "%s\n", breach.c_str());
  VELMORA_FUZZ_CHECK(breach.empty());
}

// The findings, checked in `parts`; with `written`, their causes are also
// checked and they are written out in every format.
std::string Listing(std::string_view table, unsigned parts, bool written) {
  velmora::MemoryStory files(std::string(table), kDetails, parts);
  velmora::AnalysisOptions options;
  options.explore = false;
  options.parts = parts;
  const velmora::Analysis analysis = velmora::AnalyseStory(files, options);
  std::string listing;
  for (const velmora::Finding& d : analysis.findings().all()) {
    listing.append(d.file).append(":").append(std::to_string(d.line)).append(":").append(std::to_string(d.field));
    listing.append(" ").append(velmora::NameOf(d.check)).append(" ").append(d.text).append("\n");
  }
  if (!written) return listing;
  CheckCauses(analysis);
  const velmora::Report report(analysis, {});
  std::ostringstream plain;
  report.WritePlain(plain, true);
  for (const bool sarif : {false, true}) {
    std::ostringstream log;
    sarif ? report.WriteSarif(log, {}) : report.WriteJson(log, {});
    VELMORA_FUZZ_CHECK(nlohmann::json::accept(log.str()));
  }
  // A full disk: every write fails, and the output says so.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    velmora::FdOutput sink(full);
    std::ostream out(&sink);
    report.WriteJson(out, {});
    report.WritePlain(out);
    VELMORA_FUZZ_CHECK(!sink.Flush() && sink.error() == ENOSPC);
    ::close(full);
  }
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  const std::string one = Listing(table, 1, false);
  // Three parts: the inputs themselves move where the parts are cut.
  VELMORA_FUZZ_CHECK(Listing(table, 3, true) == one);
  // Played, a few states deep: what playing finds folds into a forest too.
  velmora::MemoryStory files{std::string(table), kDetails};
  velmora::AnalysisOptions played;
  // Three batches of states, by a clock that ticks a second each time it is asked.
  auto ticks = std::make_shared<std::chrono::steady_clock::time_point>();
  played.exploration.budget.time = std::chrono::seconds(3);
  played.exploration.clock = [ticks] { return *ticks += std::chrono::seconds(1); };
  CheckCauses(velmora::AnalyseStory(files, played));
  return 0;
}
