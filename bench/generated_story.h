#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora::bench {

// How a generated table is made.
enum class TableKind {
  // As an author's table looks: records share 1,000 detail texts, all present,
  // and one entry in a thousand names an event above 10.
  kWritten,
  // Each record names its own detail text, and only the middle one exists;
  // one entry in twelve names event 11: about 1.6 findings per record.
  kManyFindings,
  // A fault in every entry: ten entries a record, each leading to a move no
  // record has, so ten findings per 140 bytes of table.
  kFlood,
  // A chain: move i leads on to move i + 1 and has an entry that stays; the
  // last move is the one ending. Every record shows detail text 000.
  kChain,
  // A gamebook of numbered sections: two entries a move, each to a section
  // picked at random from the whole book, every fiftieth section an ending;
  // records share 1,000 detail texts, all present, as kWritten's do.
  kBook,
  // A far-linked gamebook: 2 to 4 entries a section, each to a section picked
  // at random from the whole book with another as its alternate, each testing
  // or recording one of the ten events; every fiftieth section an ending.
  // Nearly every section is reached with nearly every set of events ended,
  // so its states are about a thousand times its sections.
  kFarBook,
};

// A story of `records` moves written once into a temporary folder, with
// records of about 220 bytes, 4 to 10 entries each, some names in Japanese,
// targets picked at random among all ids. Kept for the whole run so each
// benchmark writes it only once.
struct GeneratedStory {
  std::filesystem::path root;
  std::filesystem::path work;        // the working folder the reader starts in
  std::filesystem::path move_table;  // root/text/move/mo_000.txt
  std::size_t bytes = 0;
  std::string middle_id;  // the id of the record in the middle
};

const GeneratedStory& StoryOf(std::size_t records, TableKind kind = TableKind::kWritten);

// Writes such a story below `root` (root/text/..., and root/work for the
// reader to start in), as StoryOf does.
GeneratedStory WriteGeneratedStory(const std::filesystem::path& root, std::size_t records,
                                   TableKind kind = TableKind::kWritten);

// The bytes of one generated move record without its line end.
std::string GeneratedRecord(std::size_t index, std::size_t records, TableKind kind = TableKind::kWritten);

// The detail id record `index` names.
std::string GeneratedDetailId(std::size_t index, TableKind kind = TableKind::kWritten);

}  // namespace velmora::bench
