// velmora-open: starts the reader on a story of one's own, from the folder the
// reader expects to start in.
#include "launcher/qt/reader_start.h"
#include "launcher/story_place.h"
#include "tools/cli/terminal_output.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-open [--reader PROGRAM] [STORY]\n"
    "Starts the Velmora reader on a story: STORY is the story's folder (the one\n"
    "holding text/), a folder beside its text/ folder such as run/, or its\n"
    "text/move/mo_000.txt. With no STORY a dialog asks for the folder.\n"
    "  --reader PROGRAM  the reader to start (the one installed beside velmora-open)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "Exit status: 0 the reader started (or the dialog was cancelled), 1 no story\n"
    "there, 2 could not run (a bad option, no display for the dialog, no reader).\n";

// Whether a window can be opened: a display to open it on.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The display named, as a message shows it: DISPLAY=:1 WAYLAND_DISPLAY=wayland-0.
std::string NamedDisplay() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    named += (named.empty() ? "" : " ") + std::string(name) + "=" + value;
  }
  return named;
}

// Qt ends the process when no display answers: its last word comes to this
// handler, which ends it with our own status and says why, instead of an abort.
// Qt's own account of the failure is left out while the display is opened.
struct DisplayOpening {
  int status = 2;
  const char* asked_for = nullptr;  // what the window was for, or nothing to say
};
DisplayOpening opening;

void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type != QtFatalMsg) return;
  if (opening.asked_for != nullptr)
    velmora::SayLine("velmora-open", std::string("no display to ") + opening.asked_for + " on: " + NamedDisplay() +
                                         " does not answer; name the story's folder");
  std::_Exit(opening.status);
}

// The application, on the display named; when none answers, the process ends
// with `status`, saying so when `asked_for` names what the window was for.
void OpenDisplay(std::optional<QApplication>& app, int status, const char* asked_for) {
  static int argc = 1;
  static char name[] = "velmora-open";
  static char* argv[] = {name, nullptr};
  opening = {status, asked_for};
  const QtMessageHandler before = qInstallMessageHandler(OnQtMessage);
  app.emplace(argc, argv);
  qInstallMessageHandler(before);
}

// Says what went wrong on standard error and, started from a desktop (no terminal
// to read it), in a box too. When the display does not answer, the message
// on standard error stands and the process ends with `status`.
void Tell(const std::string& message, int status) {
  velmora::SayLine("velmora-open", message);
  if (qApp == nullptr && (::isatty(STDERR_FILENO) != 0 || !HaveDisplay())) return;
  std::optional<QApplication> app;
  if (qApp == nullptr) OpenDisplay(app, status, nullptr);
  QMessageBox::warning(nullptr, QStringLiteral("Velmora"), QString::fromStdString(message));
}

// Asks for a story folder until one holds a story; nothing when the reader cancels.
std::optional<std::filesystem::path> AskForStory() {
  std::optional<QApplication> app;
  OpenDisplay(app, 2, "ask for a story");
  QString folder = QDir::homePath();
  for (;;) {
    folder = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Open a story folder"), folder);
    if (folder.isEmpty()) return std::nullopt;
    try {
      return velmora::WorkingFolderFor(folder.toStdString());
    } catch (const velmora::NoStory& error) {
      Tell(error.what(), 1);
    }
  }
}

// The command line: the reader to start and the place of the story, if given.
struct Options {
  std::filesystem::path reader = velmora::InstalledReader();
  std::optional<std::string> place;
};

// Parses the command line; an exit status when there is nothing more to do.
std::optional<int> Parse(int argc, char* argv[], Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      if (arg == "--help")
        std::fputs(kUsage, stdout);
      else
        std::puts("velmora-open " VELMORA_VERSION);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 2;
    }
    const bool plain = arg == "--" ? ++i < argc : !arg.starts_with("-");
    if (arg == "--reader" && i + 1 < argc) {
      // Named from where velmora-open was started, not from the story's folder.
      std::error_code error;
      options.reader = std::filesystem::absolute(argv[++i], error);
    } else if (plain && !options.place && (arg != "--" || i + 1 == argc)) {
      options.place = std::string(argv[i]);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (const std::optional<int> status = Parse(argc, argv, options)) return *status;
  std::filesystem::path working_folder;
  if (options.place) {
    try {
      working_folder = velmora::WorkingFolderFor(*options.place);
    } catch (const velmora::NoStory& error) {
      Tell(error.what(), 1);
      return 1;
    }
  } else {
    if (!HaveDisplay()) {
      std::fputs("velmora-open: no display to ask for a story on; name the story's folder\n", stderr);
      return 2;
    }
    const std::optional<std::filesystem::path> chosen = AskForStory();
    if (!chosen) return 0;
    working_folder = *chosen;
  }
  Tell(velmora::StartReader(options.reader, working_folder), 2);
  return 2;
}
