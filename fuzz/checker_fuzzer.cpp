// A move table through velmora-check's static checks. Whatever its bytes,
// the checks finish without a fault, and checking the table in several parts
// side by side finds exactly what checking it in one part finds.
#include "engine/memory_story.h"
#include "tools/authoring/diagnostics.h"
#include "tools/authoring/static_checker.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

// Two detail texts exist, one of them with a byte that is not CP932; any other is missing.
const std::map<std::string, std::string, std::less<>> kDetails = {{"000", "a\r\n"}, {"001", "ok\r\n\xFF\r\n"}};

std::string Listing(std::string_view table, unsigned parts) {
  velmora::MemoryStory files(std::string(table), kDetails, parts);
  velmora::Diagnostics out;
  velmora::CheckStatic(files, out, parts);
  out.Sort();
  std::string listing;
  for (const velmora::Diagnostic& d : out.all()) {
    listing.append(d.file).append(":").append(std::to_string(d.line)).append(":").append(std::to_string(d.field));
    listing.append(" ").append(d.check).append(" ").append(d.text).append("\n");
  }
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  const std::string one = Listing(table, 1);
  // Three parts: the inputs themselves move where the parts are cut.
  VELMORA_FUZZ_CHECK(Listing(table, 3) == one);
  return 0;
}
