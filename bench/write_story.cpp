// Writes the benchmarks' generated story into a folder, for benchmarks that
// run outside this program, such as the page's in a browser.
//   velmora_write_story RECORDS FOLDER
#include "generated_story.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
  std::size_t records = 0;
  const char* end = argc == 3 ? argv[1] + std::strlen(argv[1]) : nullptr;
  if (argc != 3 || std::from_chars(argv[1], end, records).ptr != end || records == 0) {
    std::fputs("usage: velmora_write_story RECORDS FOLDER\n", stderr);
    return 2;
  }
  try {
    const auto story = velmora::bench::WriteGeneratedStory(argv[2], records);
    std::printf("%s\n", story.work.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_write_story: %s\n", e.what());
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
