/*
 * Plays the choices of an input on a started Player and judges the result. PlayInput reads a line,
 * numbers it as a step and gives it to TakeChoice; 0 means that no item was taken, which is
 * counted in Played, told on stderr and passed to on_bad. StrictStatus later weighs that count
 * with the player's error boxes. StartHasRecord is for callers to ask before they start.
 */
#include "tools/play/play_run.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/error.h"
#include "engine/story.h"
#include "tools/cli/tool_options.h"
#include "tools/play/choice_input.h"
#include "tools/player/player.h"

#include <iostream>

namespace velmora {

std::string NoItemText(const Choice& choice, const Player& player) {
  const std::size_t size = player.window().names().size();
  return "'" + choice.text + "' names no item of the list (" +
         (size == 0 ? std::string("the list is empty") : "1 to " + std::to_string(size)) + ")";
}

std::size_t TakeChoice(Player& player, const Choice& choice, int step) {
  std::size_t position = 0;
  if (choice.kind == Choice::Kind::kPosition) position = choice.position;
  if (choice.kind == Choice::Kind::kName) position = player.Find(choice.name);
  // Position 0 stands for no item: a kBad line or a typed 0 gives 0 whatever Choose returns.
  return player.Choose(position, step, choice.text) ? position : 0;
}

bool StartHasRecord(Story& story, const StartState& start) {
  bool found = false;
  try {
    story.ForEachRecord(start.move, [&](std::string_view) { found = true; });
  } catch (const Error&) {
    return true;
  }
  return found;
}

void SayNoRecord(const StartState& start) {
  std::cerr << TerminalSafe(std::string(kPlayTool) + ": --from " + PictureControls(DisplayText(start.move)) +
                            ": no record of the move table has that move id")
            << '\n';
}

Played PlayInput(Player& player, InputLines& in, const PlayHooks& hooks) {
  Played played;
  std::string line;
  int step = 0;
  while (in.Next(line)) {
    const Choice choice = ReadChoice(line);
    if (choice.kind == Choice::Kind::kNone) continue;
    ++step;
    if (const std::size_t position = TakeChoice(player, choice, step); position > 0) {
      // The caller learns from stopped that the input was not played out; Expect then skips
      // golden->End().
      if (hooks.on_taken && !hooks.on_taken(choice, position)) return {played.bad_lines, true};
      continue;
    }
    ++played.bad_lines;
    const std::string why = NoItemText(choice, player);
    // The line is the author's, or a file's, and may hold anything.
    std::cerr << TerminalSafe(std::string(kPlayTool) + ": " + PictureControls(in.name()) + ":" + std::to_string(in.line_number()) +
                              ": step " + std::to_string(step) + ": " + why)
              << '\n';
    // Done after the message: if the third choice is bad, stderr says step 3, on_bad gets 2, and
    // the next choice is step 3 again.
    if (!hooks.bad_lines_count) --step;
    if (hooks.on_bad && !hooks.on_bad(step, choice, why)) return {played.bad_lines, true};
  }
  return played;
}

int StrictStatus(const PlaySettings& settings, const Played& played, const Player& player, std::ostream& out,
                 std::string_view run) {
  // A bad line is counted even when it used up no step. One such line without error boxes fails
  // with '1 line named no item of the list, 0 error boxes were shown'.
  if (!settings.strict || (played.bad_lines == 0 && player.error_boxes() == 0)) return kExitClean;
  out << TerminalSafe(PictureControls(run)) << ": --strict: " << played.bad_lines << (played.bad_lines == 1 ? " line" : " lines")
      << " named no item of the list, " << player.error_boxes()
      << (player.error_boxes() == 1 ? " error box was" : " error boxes were") << " shown\n";
  return kExitFound;
}

}  // namespace velmora
