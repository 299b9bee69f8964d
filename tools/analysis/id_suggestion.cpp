#include "tools/analysis/id_suggestion.h"

#include "engine/move_table.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora {

Suggestion FindSuggestion(const MoveTable& table, const IdFacts& ids, std::string_view target) {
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
  for (const auto& [from, to] : {std::pair{'O', '0'}, std::pair{'o', '0'}, std::pair{'0', 'O'}}) {
    std::string swapped = candidate;
    std::replace(swapped.begin(), swapped.end(), from, to);
    if (has(swapped)) return {swapped, {}};
  }
  std::vector<std::string> found;
  const auto offer = [&](const std::string& id) {
    if (has(id) && std::find(found.begin(), found.end(), id) == found.end()) found.push_back(id);
  };
  // What one kind of slip names: the one id, or the several to choose among.
  const auto one = [&]() -> std::optional<Suggestion> {
    if (found.empty()) return std::nullopt;
    if (found.size() == 1) return Suggestion{found.front(), {}};
    return Suggestion{{}, found};
  };
  for (std::size_t i = 0; i + 1 < candidate.size(); ++i) {
    std::swap(candidate[i], candidate[i + 1]);
    offer(candidate);
    std::swap(candidate[i], candidate[i + 1]);
  }
  if (const auto id = one()) return *id;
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
