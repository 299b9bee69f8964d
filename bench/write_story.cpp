// Writes the benchmarks' generated story into a folder, for benchmarks that
// run outside this program, such as the page's in a browser and the
// language server's (lsp_session.py); "flood" gives the table with a fault
// in every entry.
//   velmora_write_story RECORDS FOLDER [flood]
#include "generated_story.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
  std::size_t records = 0;
  const bool flood = argc == 4 && std::strcmp(argv[3], "flood") == 0;
  const char* end = argc == 3 || flood ? argv[1] + std::strlen(argv[1]) : nullptr;
  if ((argc != 3 && !flood) || std::from_chars(argv[1], end, records).ptr != end || records == 0) {
    std::fputs("usage: velmora_write_story RECORDS FOLDER [flood]\n", stderr);
    return 2;
  }
  try {
    const auto story = velmora::bench::WriteGeneratedStory(
        argv[2], records, flood ? velmora::bench::TableKind::kFlood : velmora::bench::TableKind::kWritten);
    std::printf("%s\n", story.work.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_write_story: %s\n", e.what());
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
