/*
 * Builds move tables as comma-separated records and writes them to disk with the detail texts they
 * need. A record depends only on its index, the record count and the kind, so one can be made in
 * any order or without the disk. StoryOf makes a temporary folder for each new pair of count and
 * kind, has WriteGeneratedStory fill it, and keeps the result in a map until the process exits.
 * GeneratedDetailId ties the two halves together, since the texts written must be the ones the
 * records name.
 */
#include "generated_story.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace velmora::bench {
namespace {

// A few names of entries, some of them Japanese in CP932.
const char* const kNames[] = {
    "Go north",
    "Go south",
    "\x96\x6B\x82\xD6\x90\x69\x82\xDE",  // 北へ進む
    "Open the door",
    "\x94\xE0\x82\xF0\x8A\x4A\x82\xAF\x82\xE9",  // 扉を開ける
    "Wait",
    "\x91\xD2\x82\xC2",
    "Look around",  // 待つ
};

// Pads to at least three digits and never cuts: 7 gives "007", 1234 stays "1234".
std::string Id(std::size_t n) {
  std::string s = std::to_string(n);
  return s.size() < 3 ? std::string(3 - s.size(), '0') + s : s;
}

constexpr std::size_t kDetailTexts = 1000;

// An event number, 0 for none.
std::size_t EventNumber(std::size_t draw, TableKind kind) {
  // A remainder of 0 means no event and 11 turns up once in twelve draws.
  if (kind == TableKind::kManyFindings) return draw % 12;
  draw %= 1000;
  // Of a thousand remainders, 0 to 99 give no event and 999 gives event 11; the rest spread over 1
  // to 10, so 457 gives 8.
  if (draw < 100) return 0;
  if (draw == 999) return 11;
  return 1 + draw % 10;
}

}  // namespace

std::string GeneratedDetailId(std::size_t index, TableKind kind) {
  switch (kind) {
    case TableKind::kWritten:
    case TableKind::kBook:
    case TableKind::kFarBook:
      return Id(index % kDetailTexts);
    case TableKind::kManyFindings:
      return Id(index);
    case TableKind::kChain:
    case TableKind::kFlood:
      break;
  }
  // Must match the literal 000 that GeneratedRecord puts into chain and flood records.
  return Id(0);
}

std::string GeneratedRecord(std::size_t index, std::size_t records, TableKind kind) {
  if (kind == TableKind::kFlood) {
    std::string line = Id(index) + ",,000,";
    // Ids are digits only, so "zz" can match no record.
    for (int i = 0; i < 10; ++i) line += ",Go,zz,none,zz";
    return line + ",mend";
  }
  if (kind == TableKind::kChain) {
    const std::string id = Id(index);
    // Returns before the next id is formed, which would name a record past the end.
    if (index + 1 == records) return id + ",,000,,mend";
    const std::string next = Id(index + 1);
    return id + ",,000,,Stay," + id + ",none," + id + ",On," + next + ",none," + next + ",mend";
  }
  // A small linear congruential step keeps the tables the same run to run.
  std::size_t seed = index * 2654435761u + 12345;
  // Keeps the high bits, because the low bits of such a generator repeat after short periods and
  // the callers take small remainders. Each draw advances the seed, so adding, dropping or
  // reordering one changes the later fields of the record.
  auto next = [&seed] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  if (kind == TableKind::kBook) {
    std::string line = Id(index) + ",," + GeneratedDetailId(index, kind) + ",";
    if (index % 50 != 49) {
      for (int i = 0; i < 2; ++i) {
        const std::string target = Id(next() % records);
        line.append(",").append(kNames[next() % (sizeof kNames / sizeof *kNames)]).append(",").append(target);
        line.append(",none,").append(target);
      }
    }
    return line + ",mend";
  }
  if (kind == TableKind::kFarBook) {
    std::string line = Id(index) + ",," + GeneratedDetailId(index, kind) + ",";
    if (index % 50 != 49) {
      const std::size_t entries = 2 + next() % 3;
      for (std::size_t i = 0; i < entries; ++i) {
        line.append(",").append(kNames[next() % (sizeof kNames / sizeof *kNames)]);
        line.append(",").append(Id(next() % records));
        line.append(",").append(Id(1 + next() % 10)).append(next() % 2 ? "e" : "x");
        line.append(",").append(Id(next() % records));
      }
    }
    return line + ",mend";
  }
  std::string line = Id(index) + ",p" + std::to_string(next() % 100) + "," + GeneratedDetailId(index, kind) + ",-";
  const std::size_t entries = 4 + next() % 7;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t event = EventNumber(next(), kind);
    line += ",";
    line += kNames[next() % (sizeof kNames / sizeof *kNames)];
    line.append(",").append(Id(next() % records));
    if (event == 0) {
      line.append(",none");
    } else {
      line.append(",").append(Id(event)).append(next() % 2 ? "e" : "x");
    }
    line.append(",").append(Id(next() % records));
  }
  if (entries < 10) line += ",mend";
  // Pad the unread field 2 so that records average about 220 bytes.
  if (line.size() < 220) line.insert(line.find(',') + 1, std::string((220 - line.size()) % 64, 'x'));
  return line;
}

const GeneratedStory& StoryOf(std::size_t records, TableKind kind) {
  static std::map<std::pair<std::size_t, TableKind>, std::unique_ptr<GeneratedStory>> stories;
  // Registered after the map is constructed, so the exit handler runs before the map is destroyed
  // and can still walk it.
  static const bool cleaned = [] {
    std::atexit([] {
      for (auto& [n, s] : stories) {
        if (s) std::filesystem::remove_all(s->root);
      }
    });
    return true;
  }();
  (void)cleaned;
  // The slot stays null if making the folder or writing the story throws, so a later call tries
  // again and the exit handler has to test for null.
  auto& slot = stories[{records, kind}];
  if (slot) return *slot;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  // Replaces the X's in place, so pattern then holds the path of the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  slot = std::make_unique<GeneratedStory>(WriteGeneratedStory(pattern, records, kind));
  return *slot;
}

GeneratedStory WriteGeneratedStory(const std::filesystem::path& root, std::size_t records, TableKind kind) {
  GeneratedStory story;
  story.root = root;
  story.work = story.root / "work";
  story.move_table = story.root / "text/move/mo_000.txt";
  std::filesystem::create_directories(story.work);
  std::filesystem::create_directories(story.root / "text/move");
  std::filesystem::create_directories(story.root / "text/detail_m");
  std::ofstream table(story.move_table, std::ios::binary);
  for (std::size_t i = 0; i < records; ++i) {
    const std::string line = GeneratedRecord(i, records, kind);
    table << line << "\r\n";
    // Counts the CR and LF too, so bytes equals the size of the table file.
    story.bytes += line.size() + 2;
  }
  story.middle_id = Id(records / 2);
  const auto write_detail = [&](const std::string& detail_id) {
    std::ofstream(story.root / "text/detail_m" / ("dm_" + detail_id + ".txt"), std::ios::binary)
        << "\x96\xBE\x82\xA9\x82\xE8\x82\xAA\x93\x5F\x82\xA2\x82\xBD\x81\x42\r\n";  // 明かりが点いた。
  };
  if (kind == TableKind::kWritten || kind == TableKind::kBook || kind == TableKind::kFarBook) {
    // Ids repeat after kDetailTexts records: 200 records need 200 files, 10000 need 1000.
    for (std::size_t i = 0; i < std::min(records, kDetailTexts); ++i) write_detail(GeneratedDetailId(i, kind));
  } else {
    write_detail(GeneratedDetailId(records / 2, kind));
  }
  // A failed open or write leaves the stream in a failed state, so one test after the flush covers
  // the whole table.
  if (!table.flush()) throw std::runtime_error("cannot write " + story.move_table.string());
  return story;
}

}  // namespace velmora::bench
