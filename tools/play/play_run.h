#pragma once

#include "tools/play/transcript.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class InputLines;
class Player;
class Story;
struct Choice;

inline constexpr char kPlayTool[] = "velmora-play";

// How a run plays, whatever it writes.
struct PlaySettings {
  std::string folder = ".";  // the working folder the reader would start in
  PlayFormat format = PlayFormat::kPlain;
  bool strict = false;  // a line that names no item, or an error box, fails the run
  // Where the run starts when not as the reader does (--from, --events); for
  // --expect, a saved run's own start is taken when this is not given.
  std::optional<StartState> start;
};

// What the choices of one input did.
struct Played {
  int bad_lines = 0;     // lines that named no item of the list
  bool stopped = false;  // a hook asked to stop before the input ended
};

// What a run wants to know of each input line as it is played.
struct PlayHooks {
  // A line named no item; returns whether to go on.
  std::function<bool(int step, const Choice& choice, const std::string& why)> on_bad;
  // A choice was taken at `position`; returns whether to go on.
  std::function<bool(const Choice& choice, std::size_t position)> on_taken;
  // Whether a line that names no item uses up a step number.
  bool bad_lines_count = true;
};

// Whether the move `start` starts at has a record of `story`'s move table,
// where alone a run can start. A table that cannot be read is left to the
// run, whose error box says so as the reader's would.
bool StartHasRecord(Story& story, const StartState& start);
// Says on stderr that --from's move has none.
void SayNoRecord(const StartState& start);
// Takes the item `choice` names on `player`'s list as choice `step`: its
// position, from 1, or 0, with nothing changed, when it names none.
std::size_t TakeChoice(Player& player, const Choice& choice, int step);
// Why `choice` names no item of `player`'s list: "'4' names no item of the list (1 to 3)".
std::string NoItemText(const Choice& choice, const Player& player);

// Plays every choice of `in` on `player`, which has started; a line that
// names no item is told on stderr.
Played PlayInput(Player& player, InputLines& in, const PlayHooks& hooks);

// kExitFound when --strict finds the run wanting, telling `out` why under
// the name `run`; else kExitClean.
int StrictStatus(const PlaySettings& settings, const Played& played, const Player& player, std::ostream& out,
                 std::string_view run);

}  // namespace velmora
