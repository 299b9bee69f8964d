/*
 * Sorts a command line into flags, values and a working folder, and supplies the steps tools share
 * around it: stopping early, reading numbers, checking the folder and running the work. A bad
 * argument does not throw; the first error is kept for EarlyExit to print, and nothing after it is
 * parsed. The number readers leave their output alone when the option is absent, so a default set
 * beforehand stands. RunReporting copies the tool's name into g_tool, where the last-resort
 * messages and the terminate handler find it.
 */
#include "tools/cli/tool_options.h"

#include "display/visible_text.h"
#include "tools/cli/file_system.h"
#include "tools/cli/terminal_output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

namespace velmora {

ToolOptions::ToolOptions(int argc, char** argv, const std::vector<std::string>& flags,
                         const std::vector<std::string>& valued) {
  auto known = [](const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  for (std::size_t i = 0; i < args.size() && error_.empty(); ++i) {
    const std::string_view arg = args[i];
    // Tested before the split at '=', so "-Ca=b" names the folder "a=b".
    if (arg == "-C" || (arg.starts_with("-C") && arg.size() > 2)) {
      if (arg.size() > 2) {
        folder_ = std::string(arg.substr(2));
      } else if (i + 1 < args.size()) {
        folder_ = args[++i];
      } else {
        error_ = "-C needs a folder";
      }
      folder_given_ = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // Without an '=', eq is npos and the whole argument is the name. Only the first '=' splits:
    // "--name=a=b" has the value "a=b".
    const std::string name(arg.substr(0, eq));
    if (known(valued, name)) {
      if (eq != std::string_view::npos) {
        values_.emplace_back(name, std::string(arg.substr(eq + 1)));
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even one that begins with a dash.
        values_.emplace_back(name, args[++i]);
      } else {
        error_ = name + " needs a value";
      }
    } else if (eq == std::string_view::npos && known(flags, name)) {
      seen_.push_back(name);
    } else {
      // A flag that is given a value, as "--flag=1", ends here too, since flags match only without
      // '='.
      error_ = "unknown option '" + std::string(arg) + "'";
    }
  }
}

bool ToolOptions::has(std::string_view flag) const {
  return std::find(seen_.begin(), seen_.end(), flag) != seen_.end();
}

std::optional<std::string> ToolOptions::value(std::string_view name) const {
  std::optional<std::string> found;
  // The loop runs to the end so that the last of repeated options wins: "--name=1 --name=2" gives
  // "2".
  for (const auto& [n, v] : values_) {
    if (n == name) found = v;
  }
  return found;
}

std::optional<int> EarlyExit(std::string_view tool, const ToolOptions& options, std::string_view usage) {
  // Errors are answered before --help, so help asked for beside a bad option still exits with 2.
  if (!options.ok()) {
    SayLine(tool, options.error());
    std::cerr << usage;
    return kExitCannot;
  }
  if (options.has("--help")) {
    // A usage that did not reach its reader is a failed run too.
    int error = WriteAll(1, usage);
    // A close can report a failure that the write did not, so success waits for both.
    if (error == 0) error = CloseFile(1);
    if (error != 0) {
      SayLine(tool, "write error: " + std::string(std::strerror(error)));
      return kExitCannot;
    }
    return kExitClean;
  }
  return std::nullopt;
}

bool ReadExploreBudget(std::string_view tool, const ToolOptions& options, std::chrono::milliseconds& time,
                       std::size_t& memory) {
  if (const auto text = options.value("--explore-time")) {
    double seconds = -1;
    // Parsing may stop before the end of the text, as at the "s" of "5s", hence the check of
    // `end`. "nan" parses too; the range test is written as a negation so that it is refused,
    // since comparisons with it are false.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // A year is past any exploration's worth, and keeps the milliseconds in range.
    if (ec != std::errc() || end != text->data() + text->size() || !(seconds >= 0 && seconds <= 3.2e7)) {
      std::cerr << tool << ": --explore-time needs a number of seconds, 0 or more\n";
      return false;
    }
    // "1.5" becomes 1500; finer fractions round to the nearest millisecond.
    time = std::chrono::milliseconds(std::llround(seconds * 1000));
  }
  // `time` may already hold its new value when this option is refused.
  if (const auto text = options.value("--explore-memory")) {
    std::size_t megabytes = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), megabytes);
    // The limit keeps the shift below from overflowing a 64-bit size: 2^40 megabytes are 2^60
    // bytes.
    if (ec != std::errc() || end != text->data() + text->size() || megabytes > (std::size_t{1} << 40)) {
      std::cerr << tool << ": --explore-memory needs a number of megabytes, 0 or more\n";
      return false;
    }
    memory = megabytes << 20;
  }
  return true;
}

bool ReadCount(std::string_view tool, const ToolOptions& options, std::string_view name, std::size_t& count) {
  const auto text = options.value(name);
  if (!text) return true;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  // "-1" is refused as well, because from_chars takes no minus sign for an unsigned type.
  if (ec != std::errc() || end != text->data() + text->size() || n == 0) {
    SayLine(tool, std::string(name) + " needs a positive number");
    return false;
  }
  count = n;
  return true;
}

namespace {

// The tool's name as the last resort has it.
char g_tool[64];

// Nothing is allocated for the tool's own words: there may be no memory left.
void Say(std::string_view text) {
  std::string_view tool(g_tool);
  for (const std::string_view part : {tool, std::string_view(": "), text, std::string_view("\n")}) WriteAll(2, part);
}

// A failure's text, which may quote a path or a saved file, as the guard makes it.
void SayFailure(const char* what) {
  // Making the text safe can itself run out of memory; the fixed words then stand in for it.
  try {
    Say(TerminalSafe(what));
  } catch (const std::bad_alloc&) {
    Say("out of memory");
  }
}

// A failure that reaches std::terminate (one thrown where nothing may be, as
// in a destructor or a thread) still ends the run with a word and exit 2.
[[noreturn]] void Terminated() {
  try {
    // Rethrowing is how the handler learns the failure's type. With no exception in flight the
    // pointer is null and the next line speaks instead.
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    Say("stopped by a failure with nothing to say");
  } catch (const std::bad_alloc&) {
    Say("out of memory");
  } catch (const std::exception& e) {
    SayFailure(e.what());
  } catch (...) {
    Say("stopped by an unknown failure");
  }
  // Skips static destructors and atexit handlers, which could fail again in a process already
  // terminating.
  std::_Exit(kExitCannot);
}

}  // namespace

// The name is stored before the handler is installed, as the handler prints it. An exception not
// derived from std::exception passes both catches below and ends in Terminated.
int RunReporting(std::string_view tool, const std::function<int()>& work) {
  // A longer name is cut to 63 bytes, leaving room for the NUL that Say relies on.
  const std::size_t size = std::min(tool.size(), sizeof g_tool - 1);
  std::memcpy(g_tool, tool.data(), size);
  g_tool[size] = '\0';
  std::set_terminate(Terminated);
  GuardStandardError();
  try {
    return work();
  } catch (const std::bad_alloc&) {
    Say("out of memory");
  } catch (const std::exception& e) {
    SayFailure(e.what());
  }
  return kExitCannot;
}

bool UsableFolder(std::string_view tool, const std::string& folder) {
  const FileFacts facts = LookUp(folder);
  if (facts.kind == FileKind::kFolder) return true;
  // Three cases: something else has that name, nothing has it, or the lookup failed for another
  // reason, which the system's text gives.
  const std::string why = facts.kind != FileKind::kNone ? std::string(" is not a folder")
                          : facts.error == ENOENT       ? std::string(" does not exist")
                                                        : std::string(": ") + std::strerror(facts.error);
  SayLine(tool, "working folder '" + PictureControls(folder) + "'" + why);
  return false;
}

}  // namespace velmora
