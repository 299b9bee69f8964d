#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class MoveTable;

// What the table's move ids as a whole tell the search for what a slipped
// target was meant as, gathered by every part of the checks.
struct IdFacts {
  std::array<bool, 256> bytes{};  // the bytes some move id has, which a slip may have changed into
  // The ids with a blank at an end, by the id without them ("" when several trim to it).
  std::unordered_map<std::string, std::string> blank;
  // A bit per line, set at a move's first record when some entry leads to
  // it: each part's own, then all of them together once every part is done.
  std::vector<std::uint64_t> named;
  bool Named(std::uint32_t line) const { return (named[line >> 6] >> (line & 63) & 1) != 0; }
  // The first record's id without the byte-order mark in front of it, when
  // the table has one: a target that names it is that record, not a slip.
  std::string_view behind_mark;
};

// The id a target is a slip for, or the ids one kind of slip names, to choose among.
struct Suggestion {
  std::string id;
  std::vector<std::string> among;
  bool wide = false;  // the target is the id in full-width letters or digits, which look alike
};

// `id` with its full-width letters and digits (as an input method gives
// them, "１５０２") narrow ("1502"), or empty when it has none.
std::string NarrowForms(std::string_view id);

// An id some record has that `target` is likely a slip for: the target
// without its outer blanks, or a record's id without its own; the target
// with its full-width letters and digits narrow; with the
// letter O for the digit zero (or the other way round); else one slip of
// one kind, the likeliest kind first (neighbours swapped, a byte left
// out, a byte too many, a byte changed). A kind counts when it names one
// id, or one that no entry leads to among those it names, since a guess
// among several misleads; a kind that names several ends the search.
Suggestion FindSuggestion(const MoveTable& table, const IdFacts& ids, std::string_view target);

}  // namespace velmora
