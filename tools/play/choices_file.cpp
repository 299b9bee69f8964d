/*
 * Writes and reads the lines of a saved playthrough. ChoicesHeader and ChoicesLine give text that
 * ReadChoice can parse again: the header starts with '#' and so yields kNone, which ReadChoices
 * drops. ReadChoices has to close the descriptor it opens, as InputLines does not.
 */
#include "tools/play/choices_file.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "tools/cli/file_system.h"
#include "tools/cli/shell_line.h"
#include "tools/play/choice_input.h"
#include "tools/play/saved_file.h"

#include <algorithm>

namespace velmora {

std::string ChoicesLine(const Choice& choice, std::optional<std::string_view> picked) {
  std::string line = choice.text;
  // Position 3 that took Cave is saved as '3  # Cave'. A kName line gets no comment, since
  // ReadChoice would read it as part of the name.
  if (choice.kind == Choice::Kind::kPosition && picked) {
    // A comment runs to the line's end, so the name must not end it.
    std::string name = DisplayText(*picked);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += "  # " + name;
  }
  return line + '\n';
}

std::string ChoicesHeader(std::string_view folder, const std::optional<StartState>& start, std::string_view name) {
  const std::string base(name);
  return "# replay: velmora-play -C " + ShellPath(folder) + (start ? PlayStartOptions(*start) : std::string()) +
         " --expect " + ShellPath(base + kTranscriptSuffix) + " < " + ShellPath(base + kChoicesSuffix) + "\n";
}

std::vector<Choice> ReadChoices(const std::string& path) {
  std::string why;
  const int fd = OpenSaved(path, why);
  if (fd < 0) throw InputError(why);
  std::vector<Choice> choices;
  try {
    InputLines in(fd, path);
    std::string line;
    while (in.Next(line)) {
      Choice choice = ReadChoice(line);
      // kBad lines are kept, so the caller sees them in their place.
      if (choice.kind != Choice::Kind::kNone) choices.push_back(std::move(choice));
    }
  } catch (const InputError&) {
    CloseFile(fd);
    throw;
  }
  CloseFile(fd);
  return choices;
}

}  // namespace velmora
