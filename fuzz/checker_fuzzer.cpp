// A move table through velmora-check's static checks and its report.
// Whatever its bytes, the checks finish without a fault, checking the table in
// several parts side by side finds exactly what checking it in one part
// finds, and the findings fold and are written in every format: the JSON and
// SARIF logs whole, and an output that cannot be written is seen to fail.
#include "engine/memory_story.h"
#include "engine/move_table.h"
#include "tools/analysis/diagnostics.h"
#include "tools/analysis/report.h"
#include "tools/analysis/static_checker.h"
#include "tools/cli/tool_output.h"

#include <nlohmann/json.hpp>

#include "fuzz_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Two detail texts exist, one of them with a byte that is not CP932; any other is missing.
const std::map<std::string, std::string, std::less<>> kDetails = {{"000", "a\r\n"}, {"001", "ok\r\n\xFF\r\n"}};

// The findings, checked in `parts`; with `written`, they are also folded and
// written out in every format.
std::string Listing(std::string_view table, unsigned parts, bool written) {
  velmora::MemoryStory files(std::string(table), kDetails, parts);
  velmora::Diagnostics out;
  velmora::CheckStatic(files, out, parts);
  out.Sort();
  std::string listing;
  for (const velmora::Diagnostic& d : out.all()) {
    listing.append(d.file).append(":").append(std::to_string(d.line)).append(":").append(std::to_string(d.field));
    listing.append(" ").append(d.check).append(" ").append(d.text).append("\n");
  }
  if (!written) return listing;
  velmora::Report report(out, &files.table(), {});
  report.Fold();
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
  return 0;
}
