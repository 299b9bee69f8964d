/*
 * Recovers the choices behind a reproduction command by reading the quoted text its printf feeds
 * to velmora-play, and gives nullopt for a line of another shape.
 */
#include "tools/authoring/repro_choices.h"

#include <charconv>

namespace velmora {

std::optional<std::vector<int>> ReproChoices(std::string_view repro) {
  constexpr std::string_view kPrintf = "printf '";
  constexpr std::string_view kPlay = "velmora-play ";
  // Nothing is piped in, so the line is valid with an empty list, which callers can tell from
  // nullopt.
  if (repro.starts_with(kPlay)) return std::vector<int>();
  if (!repro.starts_with(kPrintf)) return std::nullopt;
  repro.remove_prefix(kPrintf.size());
  const std::size_t quote = repro.find('\'');
  if (quote == std::string_view::npos || repro.substr(quote).find(kPlay) == std::string_view::npos) return std::nullopt;
  std::string_view inputs = repro.substr(0, quote);
  std::vector<int> choices;
  // Each choice is its position from 1 and a written "\n".
  while (!inputs.empty()) {
    int position = 0;
    const auto [end, ec] = std::from_chars(inputs.data(), inputs.data() + inputs.size(), position);
    const std::string_view rest = inputs.substr(static_cast<std::size_t>(end - inputs.data()));
    if (ec != std::errc() || position < 1 || !rest.starts_with("\\n")) return std::nullopt;
    // Inputs 3\n1\n give 2 and 0.
    choices.push_back(position - 1);
    inputs = rest.substr(2);
  }
  return choices;
}

}  // namespace velmora
