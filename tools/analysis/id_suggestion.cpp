/*
 * Guesses which existing move id a target was meant as, by editing its bytes and keeping the
 * results the table finds. FindSuggestion goes from blanks through full-width forms (NarrowForms)
 * and O against zero to slips of one byte. The first stage that finds an id ends the search, so
 * the order of the stages decides the answer.
 */
#include "tools/analysis/id_suggestion.h"

#include "engine/move_table.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora {

std::string NarrowForms(std::string_view id) {
  // In CP932 the full-width digits are 82 4F to 82 58, the capitals 82 60 to 82 79, the
  // small letters 82 81 to 82 9A; any other byte from 81 to 9F or E0 to FC leads a pair.
  std::string narrow;
  bool wide = false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto lead = static_cast<unsigned char>(id[i]);
    // A lead byte at the very end has no trail, so it is copied alone rather than read past the
    // end.
    const bool pair = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && i + 1 < id.size();
    if (!pair) {
      narrow.push_back(id[i]);
      continue;
    }
    const auto trail = static_cast<unsigned char>(id[i + 1]);
    // 82 4F gives '0' and 82 58 gives '9'. For other pairs c stays 0 and both bytes are copied, so
    // a trail byte is not taken for a character of its own.
    char c = 0;
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) c = static_cast<char>('0' + (trail - 0x4F));
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) c = static_cast<char>('A' + (trail - 0x60));
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) c = static_cast<char>('a' + (trail - 0x81));
    if (c != 0) {
      narrow.push_back(c);
      wide = true;
    } else {
      narrow.append(id.substr(i, 2));
    }
    ++i;
  }
  return wide ? narrow : std::string();
}

Suggestion FindSuggestion(const MoveTable& table, const IdFacts& ids, std::string_view target) {
  // The limit bounds the trials below: at 32 bytes, adding one takes up to 33 * 256 = 8448
  // lookups.
  if (target.size() > 32 || (!ids.behind_mark.empty() && target == ids.behind_mark)) return {};
  std::string candidate(target);
  const auto has = [&](const std::string& id) { return id != target && table.Find(id) != MoveTable::kNone; };
  const std::size_t first = candidate.find_first_not_of(' ');
  if (first != std::string::npos) {
    std::string trimmed = candidate.substr(first, candidate.find_last_not_of(' ') - first + 1);
    if (has(trimmed)) return {trimmed, {}};
    if (const auto it = ids.blank.find(trimmed); it != ids.blank.end() && has(it->second)) {
      return {it->second, {}};
    }
  }
  if (std::string narrow = NarrowForms(target); !narrow.empty() && has(narrow)) return {std::move(narrow), {}, true};
  for (const auto& [from, to] : {std::pair{'O', '0'}, std::pair{'o', '0'}, std::pair{'0', 'O'}}) {
    std::string swapped = candidate;
    std::replace(swapped.begin(), swapped.end(), from, to);
    if (has(swapped)) return {swapped, {}};
  }
  std::vector<std::string> found;
  // Different edits can give the same id: dropping either 0 of "1002" gives "102". Kept twice, it
  // would pass for a choice among several.
  const auto offer = [&](const std::string& id) {
    if (has(id) && std::find(found.begin(), found.end(), id) == found.end()) found.push_back(id);
  };
  // What one kind of slip names: the one id, or the several to choose among.
  const auto one = [&]() -> std::optional<Suggestion> {
    if (found.empty()) return std::nullopt;
    if (found.size() == 1) return Suggestion{found.front(), {}};
    return Suggestion{{}, found};
  };
  // The second swap restores candidate for the next pair. "1052" tries "0152", "1502" and "1025";
  // equal neighbours give back the target, which has() turns down.
  for (std::size_t i = 0; i + 1 < candidate.size(); ++i) {
    std::swap(candidate[i], candidate[i + 1]);
    offer(candidate);
    std::swap(candidate[i], candidate[i + 1]);
  }
  if (const auto id = one()) return *id;
  // i runs up to the size itself, so a byte left out at the end is tried too.
  for (std::size_t i = 0; i <= candidate.size(); ++i) {
    for (int c = 0; c < 256; ++c) {
      if (!ids.bytes[static_cast<std::size_t>(c)]) continue;
      std::string added = candidate;
      added.insert(i, 1, static_cast<char>(c));
      offer(added);
    }
  }
  if (const auto id = one()) return *id;
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    std::string dropped = candidate;
    dropped.erase(i, 1);
    offer(dropped);
  }
  if (const auto id = one()) return *id;
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    for (int c = 0; c < 256; ++c) {
      if (!ids.bytes[static_cast<std::size_t>(c)]) continue;
      std::string changed = candidate;
      changed[i] = static_cast<char>(c);
      offer(changed);
    }
  }
  return one().value_or(Suggestion{});
}

}  // namespace velmora
