#include "tools/play/expect.h"

#include "display/visible_text.h"
#include "engine/disk_story.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/cli/tool_options.h"
#include "tools/play/choice_input.h"
#include "tools/play/play_run.h"
#include "tools/player/player.h"
#include "tools/play/saved_file.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

namespace velmora {
namespace {

// One run held against a golden transcript.
enum class Verdict { kPassed, kFailed, kUpdated, kCannot };

bool Exists(const std::string& path) { return LookUp(path, false).kind != FileKind::kNone; }

// Plays `in` and compares it with the transcript saved at `golden_path`;
// the difference, if any, goes to `out`. With --update, a transcript that
// differs is rewritten by `rules`.
Verdict Expect(const PlaySettings& settings, InputLines& in, const std::string& golden_path,
               const OutputRules* update, std::ostream& out) {
  std::optional<GoldenTranscript> golden;
  // --update makes a transcript that is not there yet.
  const bool missing = update != nullptr && !Exists(golden_path);
  std::optional<StartState> start = settings.start;
  try {
    golden.emplace(golden_path, missing ? std::string() : ReadSaved(golden_path));
    if (!start) start = golden->start();
  } catch (const InputError& e) {
    std::cerr << TerminalSafe(std::string(kPlayTool) + ": " + e.what()) << '\n';
    return Verdict::kCannot;
  }
  DiskStory story(settings.folder);
  // A saved run whose start the story no longer has is not played from nowhere, nor saved so.
  if (start && !settings.start && !StartHasRecord(story, *start)) {
    out << TerminalSafe(PictureControls(golden_path)) << ":1: it starts at move "
        << TerminalSafe(VisibleText(start->move)) << ", which no record of the move table has: it cannot be replayed"
        << (update != nullptr ? " or updated" : "") << '\n';
    return Verdict::kFailed;
  }
  std::string fresh;
  Player player(story, [&](const PlayRecord& r) {
    const nlohmann::ordered_json json = RecordJson(r);
    golden->Compare(json);
    if (update != nullptr) fresh += JsonLine(json) + '\n';
  });
  PlayHooks hooks;
  hooks.on_bad = [&](int step, const Choice& choice, const std::string& why) {
    return golden->NoChoice(step, choice.text, why) || update != nullptr;
  };
  hooks.on_taken = [&](const Choice&, std::size_t) { return golden->difference().empty() || update != nullptr; };
  Played played;
  try {
    player.Start(start);
    played = PlayInput(player, in, hooks);
  } catch (const InputError& e) {
    std::cerr << kPlayTool << ": " << e.what() << '\n';
    return Verdict::kCannot;
  }
  if (!played.stopped) golden->End();
  const bool strict_failed = StrictStatus(settings, played, player, out, golden_path) != kExitClean;
  // The story's and the saved file's texts are quoted in it.
  const std::string difference = TerminalSafe(golden->difference());
  if (difference.empty()) return strict_failed ? Verdict::kFailed : Verdict::kPassed;
  if (update == nullptr) {
    out << difference;
    return Verdict::kFailed;
  }
  ReplacingFile file(golden_path, *update);
  if (!FillSaved(file, fresh)) return Verdict::kCannot;
  if (missing) {
    out << TerminalSafe(PictureControls(golden_path)) << ": written\n";
  } else {
    out << TerminalSafe(PictureControls(golden_path)) << ": updated; it differed at " << difference;
  }
  // Said before it is done: a run whose report cannot be written saves nothing.
  if (!out.flush()) return Verdict::kCannot;
  if (!file.Commit()) {
    file.Say(kPlayTool);
    return Verdict::kCannot;
  }
  return strict_failed ? Verdict::kFailed : Verdict::kUpdated;
}

int ExitOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed:
    case Verdict::kUpdated:
      return kExitClean;
    case Verdict::kFailed:
      return kExitFound;
    case Verdict::kCannot:
      break;
  }
  return kExitCannot;
}

// --expect FILE, with the choices on standard input.
int ExpectOne(const PlaySettings& settings, const std::string& golden, bool update) {
  FdOutput buffer(1);
  std::ostream out(&buffer);
  InputLines in(0, "standard input");
  std::optional<OutputRules> rules;
  if (update) rules = SavedFileRules(settings.folder);
  const Verdict verdict = Expect(settings, in, golden, rules ? &*rules : nullptr, out);
  if (!CloseStandardOutput(kPlayTool, buffer)) return kExitCannot;
  return ExitOf(verdict);
}

// --expect FOLDER: every NAME.choices in it against its NAME.jsonl.
int ExpectFolder(const PlaySettings& settings, const std::string& folder, bool update) {
  constexpr std::string_view kChoices = ".choices";
  std::vector<std::string> inputs;
  int error = 0;
  std::size_t unnamed = 0;
  for (std::string& name : FolderNames(folder, error, &unnamed)) {
    if (name.size() > kChoices.size() && name.ends_with(kChoices)) inputs.push_back(PathIn(folder, name));
  }
  // On Windows a name may hold a character no CP932 byte spells, which no path of the tools can name.
  if (unnamed > 0) {
    std::cerr << TerminalSafe(std::string(kPlayTool) + ": --expect " + PictureControls(folder) + ": " +
                              std::to_string(unnamed) +
                              (unnamed == 1 ? " file is" : " files are") +
                              " named with characters CP932 does not have, and not replayed")
              << '\n';
  }
  if (error != 0) {
    std::cerr << TerminalSafe(std::string(kPlayTool) + ": " + PictureControls(folder) + ": " + std::strerror(error))
              << '\n';
    return kExitCannot;
  }
  // A folder with nothing to replay is a mistaken name, not a run that passed.
  if (inputs.empty()) {
    std::cerr << TerminalSafe(std::string(kPlayTool) + ": --expect " + PictureControls(folder) +
                              ": the folder holds no NAME.choices to replay")
              << '\n';
    return kExitCannot;
  }
  std::sort(inputs.begin(), inputs.end());
  std::optional<OutputRules> rules;
  if (update) {
    rules = SavedFileRules(settings.folder);
    // A transcript that is a link to some run's choices must not take their place.
    rules->inputs.insert(rules->inputs.end(), inputs.begin(), inputs.end());
  }
  FdOutput buffer(1);
  std::ostream out(&buffer);
  int passed = 0, failed = 0, updated = 0;
  bool cannot = false;
  for (const auto& choices : inputs) {
    std::string error;
    std::string why;
    const int fd = OpenSaved(choices, why);
    Verdict verdict = Verdict::kCannot;
    const std::string golden = choices.substr(0, choices.size() - kChoices.size()) + ".jsonl";
    if (fd < 0) {
      std::cerr << TerminalSafe(std::string(kPlayTool) + ": " + why) << '\n';
    } else if (!update && !Exists(golden)) {
      // A playthrough not saved yet is one that fails, not one that cannot be read.
      out << TerminalSafe(PictureControls(golden)) << ": no saved transcript; --update makes it\n";
      verdict = Verdict::kFailed;
    } else {
      InputLines in(fd, choices);
      verdict = Expect(settings, in, golden, rules ? &*rules : nullptr, out);
    }
    if (fd >= 0) CloseFile(fd);
    passed += verdict == Verdict::kPassed;
    updated += verdict == Verdict::kUpdated;
    failed += verdict == Verdict::kFailed || verdict == Verdict::kCannot;
    cannot = cannot || verdict == Verdict::kCannot;
  }
  out << passed << " passed, " << failed << " failed";
  if (update) out << ", " << updated << " updated";
  out << '\n';
  if (!CloseStandardOutput(kPlayTool, buffer)) return kExitCannot;
  if (cannot) return kExitCannot;
  return failed > 0 ? kExitFound : kExitClean;
}

}  // namespace

int RunExpect(const PlaySettings& settings, const std::string& golden_or_folder, bool update) {
  // A start asked for that no record has fails before any playthrough is played or saved.
  DiskStory story(settings.folder);
  if (settings.start && !StartHasRecord(story, *settings.start)) {
    SayNoRecord(*settings.start);
    return kExitCannot;
  }
  if (LookUp(golden_or_folder).kind == FileKind::kFolder) return ExpectFolder(settings, golden_or_folder, update);
  return ExpectOne(settings, golden_or_folder, update);
}

}  // namespace velmora
