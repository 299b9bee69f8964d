// Writes the benchmarks' generated story into a folder, for benchmarks that
// run outside this program, such as the page's in a browser, the language
// server's (lsp_session.py) and the explorer's beside an earlier build; the
// kind is the table with a fault in every entry ("flood"), the gamebook of
// two entries a section ("book") or the far-linked one ("far-book").
//   velmora_write_story RECORDS FOLDER [flood|book|far-book]
#include "generated_story.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
  using velmora::bench::TableKind;
  std::size_t records = 0;
  TableKind kind = TableKind::kWritten;
  bool known = argc == 3;
  if (argc == 4) {
    const std::string_view name = argv[3];
    known = true;
    if (name == "flood") {
      kind = TableKind::kFlood;
    } else if (name == "book") {
      kind = TableKind::kBook;
    } else if (name == "far-book") {
      kind = TableKind::kFarBook;
    } else {
      known = false;
    }
  }
  const char* end = known ? argv[1] + std::strlen(argv[1]) : nullptr;
  if (!known || std::from_chars(argv[1], end, records).ptr != end || records == 0) {
    std::fputs("usage: velmora_write_story RECORDS FOLDER [flood|book|far-book]\n", stderr);
    return 2;
  }
  try {
    const auto story = velmora::bench::WriteGeneratedStory(argv[2], records, kind);
    std::printf("%s\n", story.work.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_write_story: %s\n", e.what());
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
