// velmora-play: the reader without a window.
#include "display/display_text.h"
#include "engine/disk_story.h"
#include "tools/cli/tool_options.h"
#include "tools/cli/tool_output.h"
#include "tools/play/choice_input.h"
#include "tools/play/player.h"
#include "tools/play/transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmora;

constexpr const char kTool[] = "velmora-play";

constexpr const char kUsage[] =
    "usage: velmora-play [-C DIR] [--json | --raw] [--strict] [--record NAME]\n"
    "       velmora-play [-C DIR] [--strict] --expect GOLDEN.jsonl [--update] < CHOICES\n"
    "       velmora-play [-C DIR] [--strict] --expect FOLDER [--update]\n"
    "Runs the reader's start-up and choices without a window, in the working folder DIR\n"
    "(the current one by default). Each line of standard input is one choice: a position\n"
    "of the list, from 1, or '=NAME' for the item whose name reads NAME (the first such\n"
    "item when two have that name; the rest of the line is the name, blanks and all).\n"
    "Blank lines and lines that begin with '#' are skipped, and a position may be followed\n"
    "by blanks and a '#' comment. The end of input ends the run.\n"
    "  --json            one JSON object per line: screen, message and error records, each\n"
    "                    with its step (0 for start-up), input, picked name and move\n"
    "  --raw             write the story's bytes unchanged instead of decoding them to UTF-8\n"
    "  --strict          a line that names no item of the list, or an error box, fails the run\n"
    "  --expect FILE     write nothing, but hold the run against a saved --json transcript and\n"
    "                    say where it first differs\n"
    "  --expect FOLDER   the same for every NAME.choices in FOLDER against its NAME.jsonl;\n"
    "                    prints 'N passed, M failed'\n"
    "  --update          with --expect, rewrite the transcripts that differ\n"
    "  --record NAME     also save the choices as NAME.choices and the --json transcript as\n"
    "                    NAME.jsonl when the input ends, for --expect to replay later\n"
    "Exit status: 0 the run went through (the story's own errors are part of its\n"
    "transcript); 1 it differed from --expect, or --strict found a line that named no item\n"
    "or an error box; 2 it could not run: bad options, no working folder, input or a saved\n"
    "transcript that cannot be read, or output that cannot be written.\n";

// A file opened for reading that is sure to be a regular file, so that
// reading it cannot block.
int OpenRegular(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole of a regular file; throws InputError.
std::string ReadWhole(const std::string& path) {
  std::string error;
  const int fd = OpenRegular(path, error);
  if (fd < 0) throw InputError(error);
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      throw InputError(error);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Writes `bytes` to `file` and puts it in place; says why not on stderr.
bool WriteReplacing(ReplacingFile& file, std::string_view bytes) {
  const std::string& path = file.target();
  if (file.fd() < 0) {
    SayWriteError(kTool, file.error(), path);
    return false;
  }
  FdOutput out(file.fd());
  out.Write(bytes);
  if (!out.Flush()) {
    SayWriteError(kTool, out.error(), path);
    return false;
  }
  if (!file.Commit()) {
    SayWriteError(kTool, file.error(), path);
    return false;
  }
  return true;
}

// What the choices of one input did.
struct Played {
  int bad_lines = 0;      // lines that named no item of the list
  bool stopped = false;   // a hook asked to stop before the input ended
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

std::string NoItem(const Choice& choice, const Player& player) {
  const std::size_t size = player.window().names().size();
  return "'" + choice.text + "' names no item of the list (" +
         (size == 0 ? std::string("the list is empty") : "1 to " + std::to_string(size)) + ")";
}

// Plays every choice of `in` on `player`, which has started.
Played PlayInput(Player& player, InputLines& in, const PlayHooks& hooks) {
  Played played;
  std::string line;
  int step = 0;
  while (in.Next(line)) {
    const Choice choice = ReadChoice(line);
    if (choice.kind == Choice::Kind::kNone) continue;
    ++step;
    std::size_t position = 0;
    if (choice.kind == Choice::Kind::kPosition) position = choice.position;
    if (choice.kind == Choice::Kind::kName) position = player.Find(choice.name);
    if (player.Choose(position, step, choice.text)) {
      if (hooks.on_taken && !hooks.on_taken(choice, position)) return {played.bad_lines, true};
      continue;
    }
    ++played.bad_lines;
    const std::string why = NoItem(choice, player);
    std::cerr << kTool << ": " << in.name() << ":" << in.line_number() << ": step " << step << ": " << why << '\n';
    if (!hooks.bad_lines_count) --step;
    if (hooks.on_bad && !hooks.on_bad(step, choice, why)) return {played.bad_lines, true};
  }
  return played;
}

struct Settings {
  std::string folder;
  PlayFormat format = PlayFormat::kPlain;
  bool strict = false;
};

// Exit 1 when --strict finds the run wanting; `out` hears why.
int StrictStatus(const Settings& settings, const Played& played, const Player& player, std::ostream& out,
                 std::string_view run) {
  if (!settings.strict || (played.bad_lines == 0 && player.error_boxes() == 0)) return kExitClean;
  out << run << ": --strict: " << played.bad_lines << (played.bad_lines == 1 ? " line" : " lines")
      << " named no item of the list, " << player.error_boxes()
      << (player.error_boxes() == 1 ? " error box was" : " error boxes were") << " shown\n";
  return kExitFound;
}

// The plain run, and --record: the transcript to standard output.
int PlayToOutput(const Settings& settings, const std::optional<std::string>& record) {
  // Made first, so that a folder that cannot take them fails before the author plays.
  std::optional<ReplacingFile> saved_choices, saved_golden;
  if (record) {
    for (auto [file, suffix] : {std::pair{&saved_choices, ".choices"}, {&saved_golden, ".jsonl"}}) {
      file->emplace(*record + suffix);
      if ((*file)->fd() < 0) {
        SayWriteError(kTool, (*file)->error(), (*file)->target());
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
    if (record) golden += JsonLine(RecordJson(r)) + '\n';
  });
  PlayHooks hooks;
  hooks.bad_lines_count = !record;
  hooks.on_taken = [&](const Choice& choice, std::size_t) {
    if (record) {
      choices += choice.text;
      if (choice.kind == Choice::Kind::kPosition) {
        std::string name = DisplayText(*player.picked());
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        choices += "  # " + name;
      }
      choices += '\n';
    }
    return !buffer.failed();
  };
  InputLines in(0, "standard input");
  Played played;
  try {
    player.Start();
    if (!buffer.failed()) played = PlayInput(player, in, hooks);
  } catch (const InputError& e) {
    std::cerr << kTool << ": " << e.what() << '\n';
    CloseStandardOutput(kTool, buffer);
    return kExitCannot;
  }
  if (!CloseStandardOutput(kTool, buffer)) return kExitCannot;
  if (record) {
    const std::string header = "# replay: velmora-play -C " + settings.folder + " --expect " + *record + ".jsonl < " +
                               *record + ".choices\n";
    if (!WriteReplacing(*saved_choices, header + choices) || !WriteReplacing(*saved_golden, golden)) {
      return kExitCannot;
    }
  }
  return StrictStatus(settings, played, player, std::cerr, kTool);
}

// One run held against a golden transcript.
enum class Verdict { kPassed, kFailed, kUpdated, kCannot };

// Plays `in` and compares it with the transcript saved at `golden_path`;
// the difference, if any, goes to `out`.
Verdict Expect(const Settings& settings, InputLines& in, const std::string& golden_path, bool update,
               std::ostream& out) {
  std::optional<GoldenTranscript> golden;
  // --update makes a transcript that is not there yet.
  const bool missing = update && !std::filesystem::exists(std::filesystem::symlink_status(golden_path));
  try {
    golden.emplace(golden_path, missing ? std::string() : ReadWhole(golden_path));
  } catch (const InputError& e) {
    std::cerr << kTool << ": " << e.what() << '\n';
    return Verdict::kCannot;
  }
  std::string fresh;
  DiskStory story(settings.folder);
  Player player(story, [&](const PlayRecord& r) {
    const nlohmann::ordered_json json = RecordJson(r);
    golden->Compare(json);
    if (update) fresh += JsonLine(json) + '\n';
  });
  PlayHooks hooks;
  hooks.on_bad = [&](int step, const Choice& choice, const std::string& why) {
    return golden->NoChoice(step, choice.text, why) || update;
  };
  hooks.on_taken = [&](const Choice&, std::size_t) { return golden->difference().empty() || update; };
  Played played;
  try {
    player.Start();
    played = PlayInput(player, in, hooks);
  } catch (const InputError& e) {
    std::cerr << kTool << ": " << e.what() << '\n';
    return Verdict::kCannot;
  }
  if (!played.stopped) golden->End();
  const bool strict_failed = StrictStatus(settings, played, player, out, golden_path) != kExitClean;
  if (golden->difference().empty()) return strict_failed ? Verdict::kFailed : Verdict::kPassed;
  if (!update) {
    out << golden->difference();
    return Verdict::kFailed;
  }
  ReplacingFile file(golden_path);
  if (!WriteReplacing(file, fresh)) return Verdict::kCannot;
  if (missing) {
    out << golden_path << ": written\n";
  } else {
    out << golden_path << ": updated; it differed at " << golden->difference();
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
int ExpectOne(const Settings& settings, const std::string& golden, bool update) {
  FdOutput buffer(1);
  std::ostream out(&buffer);
  InputLines in(0, "standard input");
  const Verdict verdict = Expect(settings, in, golden, update, out);
  if (!CloseStandardOutput(kTool, buffer)) return kExitCannot;
  return ExitOf(verdict);
}

// --expect FOLDER: every NAME.choices in it against its NAME.jsonl.
int ExpectFolder(const Settings& settings, const std::string& folder, bool update) {
  std::vector<std::filesystem::path> inputs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".choices") inputs.push_back(entry.path());
  }
  if (ec) {
    std::cerr << kTool << ": " << folder << ": " << ec.message() << '\n';
    return kExitCannot;
  }
  std::sort(inputs.begin(), inputs.end());
  FdOutput buffer(1);
  std::ostream out(&buffer);
  int passed = 0, failed = 0, updated = 0;
  bool cannot = false;
  for (const auto& choices : inputs) {
    std::string error;
    const int fd = OpenRegular(choices.string(), error);
    Verdict verdict = Verdict::kCannot;
    std::filesystem::path golden = choices;
    golden.replace_extension(".jsonl");
    if (fd < 0) {
      std::cerr << kTool << ": " << error << '\n';
    } else if (!update && !std::filesystem::exists(std::filesystem::symlink_status(golden))) {
      // A playthrough not saved yet is one that fails, not one that cannot be read.
      out << golden.string() << ": no saved transcript; --update makes it\n";
      verdict = Verdict::kFailed;
    } else {
      InputLines in(fd, choices.string());
      verdict = Expect(settings, in, golden.string(), update, out);
    }
    if (fd >= 0) ::close(fd);
    passed += verdict == Verdict::kPassed;
    updated += verdict == Verdict::kUpdated;
    failed += verdict == Verdict::kFailed || verdict == Verdict::kCannot;
    cannot = cannot || verdict == Verdict::kCannot;
  }
  out << passed << " passed, " << failed << " failed";
  if (update) out << ", " << updated << " updated";
  out << '\n';
  if (!CloseStandardOutput(kTool, buffer)) return kExitCannot;
  if (cannot) return kExitCannot;
  return failed > 0 ? kExitFound : kExitClean;
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardStreams();
  ReportFileSizeLimit();
  std::ios::sync_with_stdio(false);
  const ToolOptions options(argc, argv, {"--help", "--json", "--raw", "--strict", "--update"},
                            {"--expect", "--record"});
  if (const auto status = EarlyExit(kTool, options, kUsage)) return *status;
  const auto expect = options.value("--expect");
  auto record = options.value("--record");
  const char* conflict = nullptr;
  if (options.has("--json") && options.has("--raw")) conflict = "--json and --raw do not go together";
  if (expect && (options.has("--json") || options.has("--raw") || record)) {
    conflict = "--expect writes no transcript: --json, --raw and --record do not go with it";
  }
  if (options.has("--update") && !expect) conflict = "--update needs --expect";
  if (record && record->empty()) conflict = "--record needs a name";
  if (expect && expect->empty()) conflict = "--expect needs a file or a folder";
  if (conflict != nullptr) {
    std::cerr << kTool << ": " << conflict << '\n';
    return kExitCannot;
  }
  if (!UsableFolder(kTool, options.folder())) return kExitCannot;
  Settings settings;
  settings.folder = options.folder();
  settings.strict = options.has("--strict");
  settings.format = options.has("--json")  ? PlayFormat::kJson
                    : options.has("--raw") ? PlayFormat::kRaw
                                           : PlayFormat::kPlain;
  if (record) {
    for (const char* suffix : {".jsonl", ".choices"}) {
      if (record->ends_with(suffix)) record->resize(record->size() - std::strlen(suffix));
    }
  }
  if (!expect) return PlayToOutput(settings, record);
  if (std::filesystem::is_directory(*expect)) return ExpectFolder(settings, *expect, options.has("--update"));
  return ExpectOne(settings, *expect, options.has("--update"));
}
