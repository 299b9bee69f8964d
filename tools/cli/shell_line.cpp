/*
 * Turns a start state into command-line options, leaving the quoting to ShellWord.
 */
#include "tools/cli/shell_line.h"

#include "display/display_text.h"
#include "engine/move_engine.h"

namespace velmora {

std::string PlayStartOptions(const StartState& state) {
  std::string options = " --from " + ShellWord(DisplayText(state.move));
  if (state.ended.empty()) return options;
  std::string keys;
  // Keys are joined before quoting, so 001 and 007 make one word.
  for (const std::string& key : state.ended) keys += (keys.empty() ? "" : ",") + DisplayText(key);
  return options + " --events " + ShellWord(keys);
}

}  // namespace velmora
