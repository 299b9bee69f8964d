#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora::bench {

// A story of `records` moves written once into a temporary folder, with
// records of about 220 bytes, 4 to 10 entries each, some names in Japanese.
// Kept for the whole run so each benchmark writes it only once.
struct GeneratedStory {
  std::filesystem::path root;
  std::filesystem::path work;        // the working folder the reader starts in
  std::filesystem::path move_table;  // root/text/move/mo_000.txt
  std::size_t bytes = 0;
  std::string middle_id;             // the id of the record in the middle
};

const GeneratedStory& StoryOf(std::size_t records);

// The bytes of one generated move record without its line end.
std::string GeneratedRecord(std::size_t index, std::size_t records);

}  // namespace velmora::bench
