/*
 * Plays one session from standard input and, when asked, records it. Each record from the player
 * goes to the writer at once and, when recording, is also added to a JSON transcript in memory,
 * while the hook collects the lines of choices. The two files are opened before play but filled
 * and committed after the input has ended and standard output has closed.
 */
#include "tools/play/session.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/disk_story.h"
#include "engine/error.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/output_file.h"
#include "tools/cli/tool_options.h"
#include "tools/play/choice_input.h"
#include "tools/play/choices_file.h"
#include "tools/play/play_run.h"
#include "tools/player/player.h"
#include "tools/play/saved_file.h"
#include "tools/player/start_state.h"

#include <algorithm>
#include <iostream>

namespace velmora {


int RunSession(const PlaySettings& settings, const std::optional<std::string>& record) {
  // Made first, so that a folder that cannot take them fails before the author plays.
  std::optional<ReplacingFile> saved_choices, saved_golden;
  if (record) {
    const OutputRules rules = SavedFileRules(settings.folder);
    for (auto [file, suffix] : {std::pair{&saved_choices, kChoicesSuffix}, {&saved_golden, kTranscriptSuffix}}) {
      file->emplace(*record + suffix, rules);
      if ((*file)->fd() < 0) {
        (*file)->Say(kPlayTool);
        return kExitCannot;
      }
    }
  }
  FdOutput buffer(1);
  std::ostream out(&buffer);
  TranscriptWriter writer(out, settings.format);
  std::string golden, choices;
  DiskStory story(settings.folder);
  Player player(story, [&](const PlayRecord& r) {
    writer.Write(r);
    // The record's texts are views into the player's state, so its JSON line is built during this
    // call instead of the record being kept.
    if (record) golden += JsonLine(RecordJson(r)) + '\n';
  });
  PlayHooks hooks;
  hooks.bad_lines_count = !record;
  hooks.on_taken = [&](const Choice& choice, std::size_t) {
    // The player must have a picked name by now; Choose stores it before it runs the engine's
    // step.
    if (record) choices += ChoicesLine(choice, *player.picked());
    return !buffer.failed();
  };
  if (settings.start && !StartHasRecord(story, *settings.start)) {
    SayNoRecord(*settings.start);
    return kExitCannot;
  }
  InputLines in(0, "standard input");
  Played played;
  try {
    player.Start(settings.start);
    // No input is read when the first screen could not be written.
    if (!buffer.failed()) played = PlayInput(player, in, hooks);
  } catch (const InputError& e) {
    std::cerr << kPlayTool << ": " << e.what() << '\n';
    CloseStandardOutput(kPlayTool, buffer);
    return kExitCannot;
  }
  // Returning here leaves both saved files uncommitted, as does the InputError path above.
  if (!CloseStandardOutput(kPlayTool, buffer)) return kExitCannot;
  if (record) {
    const std::string header = ChoicesHeader(settings.folder, settings.start, *record);
    if (!WriteSaved(*saved_choices, header + choices) || !WriteSaved(*saved_golden, golden)) return kExitCannot;
  }
  return StrictStatus(settings, played, player, std::cerr, kPlayTool);
}

}  // namespace velmora
