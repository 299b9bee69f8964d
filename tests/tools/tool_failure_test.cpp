// The tools' own input and output failing: each says why on stderr and
// exits 2, as their --help says, and never reports success.
#include "tool_run.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

std::string Slurp(const std::filesystem::path& path) { return RunTool("cat " + Quote(path) + " 2>/dev/null").out; }

class ToolFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story.WriteMoveLines({"000,,000,,Go,001,none,001,Stay,000,none,000,mend", "001,,000,,Back,000,none,000,mend"});
    // Records no one reaches, each with a fault: enough findings and nodes for outputs well over 4 KiB.
    std::string unreached;
    for (int i = 0; i < 100; ++i) {
      unreached +=
          "m" + std::to_string(i) + ",,000,,go,x" + std::to_string(i) + ",none,x" + std::to_string(i) + ",mend\r\n";
    }
    story.WriteFile("text/move/mo_000.txt", Slurp(story.root() / "text/move/mo_000.txt") + unreached);
    story.WriteDetail("000", "a page\r\n");
  }
  std::string Play(const std::string& flags = "--json") const {
    return std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " " + flags;
  }
  // A tool's command line: PLAY, CHECK, MAP, PUBLISH or LSP and its flags, run in the story.
  std::string Command(std::string line) const {
    for (const auto& [name, path] : {std::pair{"PLAY", VELMORA_PLAY},
                                     {"CHECK", VELMORA_CHECK},
                                     {"MAP", VELMORA_MAP},
                                     {"PUBLISH", VELMORA_PUBLISH}}) {
      if (line.starts_with(name)) return path + (" -C " + Quote(story.work())) + line.substr(std::strlen(name));
    }
    // The server has no working folder: it finds each story from the files
    // the editor opens, and is started in one, as an editor starts it.
    if (line.starts_with("LSP")) return "env -C " + Quote(story.work()) + " " + VELMORA_LSP + line.substr(3);
    return line;
  }

  testing::TempStory story;
};

struct Redirection {
  const char* name;
  const char* shell;  // the tool's command line as $T, with its own redirections; $OUT a file to write
  const char* error;  // what stderr says
};

// Every tool that writes to standard output, in each of its formats.
constexpr const char* kStandardOutputs[] = {
    "PLAY --json",     "PLAY", "CHECK", "CHECK --format json", "CHECK --format sarif --no-explore",
    "CHECK --version", "MAP",
};

class OutputFailureTest : public ToolFailureTest,
                          public ::testing::WithParamInterface<std::tuple<const char*, Redirection>> {};

// Enough choices that the transcript is well over 4 KiB.
std::string ManyChoices() {
  std::string input;
  for (int i = 0; i < 200; ++i) input += "1\n";
  return input;
}

TEST_P(OutputFailureTest, SaysWriteErrorAndExits2) {
  const auto& [tool, redirection] = GetParam();
  std::string shell = redirection.shell;
  shell.replace(shell.find("$T"), 2, Command(tool));
  if (const auto at = shell.find("$OUT"); at != std::string::npos) shell.replace(at, 4, Quote(story.root() / "out"));
  const std::string name = std::string("velmora-") + (tool[0] == 'P' ? "play" : tool[0] == 'C' ? "check" : "map");
  if (std::string_view(tool) == "CHECK --version" && std::string_view(redirection.name) == "over_file_size_limit") {
    GTEST_SKIP() << "the version is one short line";
  }
  const auto run = RunTool(shell, ManyChoices());
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(name + ": write error: " + redirection.error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFailureTest,
    ::testing::Combine(::testing::ValuesIn(kStandardOutputs),
                       ::testing::Values(Redirection{"full", "{ $T >/dev/full; }", "No space left on device"},
                                         Redirection{"closed", "{ $T >&-; }", "Bad file descriptor"},
                                         // 4 blocks of 1 KiB: the output is cut, which must not pass for success.
                                         Redirection{"over_file_size_limit", "( ulimit -f 4; $T >$OUT )",
                                                     "File too large"})),
    [](const auto& info) {
      std::string name = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// What a tool is asked to write a file over, made under the test's own folder.
struct Target {
  const char* name;
  // Makes `at`; false when this system will not let the test make one.
  bool (*make)(const std::filesystem::path& at);
};

bool MakeDevice(const std::filesystem::path& at) {
  // A node of the full device: writing it fails, and replacing it would change the file's type.
  return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

// Moves the story's file `file` to `at` (in ROOT/out) and leaves at its
// place a link to it, or a second hard link when not `symbolic`.
bool MoveOut(const std::filesystem::path& at, const char* file, bool symbolic) {
  const std::filesystem::path place = at.parent_path().parent_path() / file;
  std::error_code ec;
  std::filesystem::rename(place, at, ec);
  if (ec) return false;
  return symbolic ? ::symlink(at.c_str(), place.c_str()) == 0 : ::link(at.c_str(), place.c_str()) == 0;
}

const Target kTargets[] = {
    {"fifo", [](const std::filesystem::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
    {"device", MakeDevice},
    {"link_to_device",
     [](const std::filesystem::path& at) {
       const std::filesystem::path device = at.parent_path() / "device";
       return MakeDevice(device) && ::symlink(device.c_str(), at.c_str()) == 0;
     }},
    // Standard input is a pipe in every run below.
    {"link_to_standard_input",
     [](const std::filesystem::path& at) { return ::symlink("/proc/self/fd/0", at.c_str()) == 0; }},
    {"folder", [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); }},
    {"read_only",
     [](const std::filesystem::path& at) {
       std::ofstream(at) << "kept\n";
       return ::chmod(at.c_str(), 0444) == 0;
     }},
    // Under the story's text/ folder, as a new name or an old one, or through a link.
    {"in_story", [](const std::filesystem::path&) { return true; }},
    {"link_into_story",
     [](const std::filesystem::path& at) {
       const std::filesystem::path detail = at.parent_path().parent_path() / "text/detail_m/dm_000.txt";
       return ::symlink(detail.c_str(), at.c_str()) == 0;
     }},
    // The story's own files kept outside text/, the reader's paths links to
    // them or second names of theirs: known by what they are, not by a path.
    {"the_table_linked_out", [](const std::filesystem::path& at) { return MoveOut(at, "text/move/mo_000.txt", true); }},
    {"a_detail_text_linked_out",
     [](const std::filesystem::path& at) { return MoveOut(at, "text/detail_m/dm_000.txt", true); }},
    {"a_second_name_of_the_table",
     [](const std::filesystem::path& at) { return MoveOut(at, "text/move/mo_000.txt", false); }},
};

// A tool's way of writing a file the author names, and where that file is.
struct Writer {
  const char* name;
  const char* command;  // as Command() takes it; TARGET stands for the file, FOLDER for its folder
  const char* file;     // the file's name in FOLDER
};

const Writer kWriters[] = {
    {"map", "MAP -o TARGET", "out.txt"},
    {"publish", "PUBLISH -o TARGET", "out.html"},
    {"play_record", "PLAY --record FOLDER/saved", "saved.jsonl"},
    {"play_update", "PLAY --expect TARGET --update", "golden.jsonl"},
    {"check_repros", "CHECK --save-repros FOLDER", "001-soft-lock-1.txt"},
    {"lsp_log", "LSP --log TARGET", "server.log"},
};

// A file's type, links not followed, and for a regular file or a link what it holds.
std::string Kind(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISREG(st.st_mode)) return "file of mode " + std::to_string(st.st_mode & 0777) + ": " + Slurp(path);
  return "mode " + std::to_string(st.st_mode & S_IFMT);
}

class WriteTargetTest : public ToolFailureTest, public ::testing::WithParamInterface<std::tuple<Writer, Target>> {};

// Whatever is at the name, a tool writes only a new file or a regular file
// of the author's outside the story: anything else is refused with exit 2
// and left as it was, and no temporary file is left beside it.
TEST_P(WriteTargetTest, IsRefusedAndLeftAsItWas) {
  namespace fs = std::filesystem;
  const auto& [writer, target] = GetParam();
  const bool in_story = std::string_view(target.name) == "in_story";
  const fs::path folder = in_story ? story.root() / "text/detail_m" : story.root() / "out";
  fs::create_directories(folder);
  const fs::path file = folder / writer.file;
  if (!target.make(file)) GTEST_SKIP() << "this system does not let the test make a " << target.name;
  const std::string story_before =
      Slurp(story.root() / "text/move/mo_000.txt") + Slurp(story.root() / "text/detail_m/dm_000.txt");
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto names_before = listing();
  std::string command = Command(writer.command);
  for (const auto& [word, path] : {std::pair{"TARGET", file}, {"FOLDER", folder}}) {
    if (const auto at = command.find(word); at != std::string::npos)
      command.replace(at, std::strlen(word), Quote(path));
  }
  // A golden transcript to update that differs from the run.
  if (std::string_view(writer.name) == "play_update" && std::string_view(target.name) == "read_only") {
    ::chmod(file.c_str(), 0644);
    std::ofstream(file) << "{\"type\":\"message\",\"text\":\"old\"}\n";
    ::chmod(file.c_str(), 0444);
  }
  const std::string kind = Kind(file);
  // `timeout` turns a wait on a pipe into a failure instead of a hung suite.
  const auto run = RunTool("{ printf '1\\n' | timeout 60 " + command + " >/dev/null; }");
  EXPECT_EQ(run.exit_code, 2) << command << "\n" << run.err;
  // Said as what it is, not as some other failure; a transcript to update is read first, and may fail there.
  if (std::string_view(writer.name) != "play_update") {
    EXPECT_TRUE(run.err.find("cannot write '") != std::string::npos ||
                run.err.find("cannot write into '") != std::string::npos ||
                run.err.find("cannot write the log to '") != std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Kind(file), kind) << run.err;
  EXPECT_EQ(listing(), names_before) << run.err;
  EXPECT_EQ(Slurp(story.root() / "text/move/mo_000.txt") + Slurp(story.root() / "text/detail_m/dm_000.txt"),
            story_before);
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteTargetTest,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Under ever larger bounds on memory, a tool on a flood of faults either
// runs or says it ran out of memory and exits 2: never an abort, a signal or
// the name of a C++ exception.
TEST(ToolMemoryTest, RunningShortOfMemoryIsSaidAndExits2) {
  if (testing::MemoryBound(1).empty()) GTEST_SKIP() << "the sanitizers reserve more address space than any bound";
  testing::TempStory story;
  std::string table = "000,,000,,a,m1,none,m1,mend\r\n";
  for (int i = 1; i < 150'000; ++i) {
    const std::string n = std::to_string(i);
    table += "m" + n + ",,000,,go,x" + n + ",none,x" + n + ",back,000,1x,000,mend\r\n";
  }
  story.WriteMoves(table);
  story.WriteDetail("000", "x\r\n");
  const std::string work = Quote(story.work());
  const struct {
    const char* tool;
    std::string command;
  } tools[] = {
      {"velmora-check", VELMORA_CHECK + (" -C " + work)},
      {"velmora-map", VELMORA_MAP + (" --from 000 --depth 2 -C " + work)},
      {"velmora-publish", VELMORA_PUBLISH + (" -C " + work + " -o " + Quote(story.root() / "page.html"))},
  };
  for (const auto& t : tools) {
    bool short_of_memory = false;
    for (const std::size_t kib : {30'000, 60'000, 100'000, 150'000, 250'000}) {
      const auto run = RunTool("( " + testing::MemoryBound(kib) + t.command + " >/dev/null )");
      EXPECT_TRUE(run.exit_code >= 0 && run.exit_code <= 2) << t.tool << " at " << kib << " KiB: " << run.exit_code;
      for (const char* word : {"std::", "terminate", "Fatal", "Aborted"}) {
        EXPECT_EQ(run.err.find(word), std::string::npos) << t.tool << " at " << kib << " KiB: " << run.err;
      }
      if (run.err.find(std::string(t.tool) + ": out of memory\n") != std::string::npos) {
        short_of_memory = true;
        EXPECT_EQ(run.exit_code, 2) << t.tool << " at " << kib << " KiB";
      }
    }
    EXPECT_TRUE(short_of_memory) << t.tool << " never ran short: the bounds test nothing";
  }
}

TEST_F(ToolFailureTest, HelpThatCannotBeWrittenFails) {
  for (const char* tool : {VELMORA_PLAY, VELMORA_CHECK, VELMORA_MAP, VELMORA_PUBLISH, VELMORA_LSP}) {
    const auto run = RunTool(std::string("{ ") + tool + " --help >/dev/full; }");
    EXPECT_EQ(run.exit_code, 2) << tool;
    EXPECT_NE(run.err.find("write error: No space left on device"), std::string::npos) << run.err;
  }
}

struct InputCase {
  const char* name;
  const char* redirection;
  const char* error;
};

// Names the case in the test list.
void PrintTo(const InputCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class InputFailureTest : public ToolFailureTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputFailureTest, PlayerThatCannotReadItsInputExits2) {
  // Under a bound on memory, so that reading an endless line fails the test instead of the machine.
  const auto run = RunTool("( " + testing::MemoryBound(4'000'000) + Play() + " " + GetParam().redirection + " )");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputFailureTest,
    ::testing::Values(InputCase{"folder", "</", "velmora-play: cannot read standard input: Is a directory"},
                      InputCase{"endless_line", "</dev/zero",
                                "velmora-play: standard input: line 1 is longer than 1048576 bytes"},
                      InputCase{"closed", "<&-", "velmora-play: cannot read standard input: Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// With standard input closed the server reads nothing and ends, as at the
// end of its input; no descriptor it makes for itself takes input's place.
TEST_F(ToolFailureTest, TheServerWithItsInputClosedEnds) {
  const auto run = RunTool(std::string("{ timeout 20 ") + VELMORA_LSP + " <&-; }");
  EXPECT_EQ(run.exit_code, 1) << run.err;
}

// The server's log is appended to only as a regular file of its own: not
// through a link planted at its name, nor onto a story's files.
TEST_F(ToolFailureTest, TheServersLogGoesNowhereElse) {
  namespace fs = std::filesystem;
  story.WriteFile("elsewhere", "kept\n");
  fs::create_symlink(story.root() / "elsewhere", story.root() / "link.log");
  const std::string table = (story.root() / "text/move/mo_000.txt").string();
  const std::string before = RunTool("cat " + Quote(table)).out;
  const struct {
    std::string log, error;
  } cases[] = {
      {(story.root() / "link.log").string(), "it is a symbolic link"},
      {table, "it is inside a story's text/ folder"},
      {(story.work() / "../text/detail_m/dm_new.txt").string(), "it is inside a story's text/ folder"},
      {(story.root() / "text/server.log").string(), "it is inside a story's text/ folder"},
  };
  for (const auto& c : cases) {
    const auto run = RunTool(std::string("timeout 20 ") + VELMORA_LSP + " --log " + Quote(c.log) + " </dev/null");
    EXPECT_EQ(run.exit_code, 2) << c.log;
    EXPECT_NE(run.err.find("cannot write the log to '" + c.log + "': " + c.error), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunTool("cat " + Quote(story.root() / "elsewhere")).out, "kept\n");
  EXPECT_EQ(RunTool("cat " + Quote(table)).out, before);
  EXPECT_FALSE(fs::exists(story.root() / "text/detail_m/dm_new.txt"));
  EXPECT_FALSE(fs::exists(story.root() / "text/server.log"));
}

TEST_F(ToolFailureTest, AWorkingFolderThatIsAFileIsNoFolder) {
  for (const char* tool : {VELMORA_PLAY, VELMORA_CHECK, VELMORA_MAP}) {
    const auto run = RunTool(std::string(tool) + " -C " + Quote(story.root() / "text/move/mo_000.txt"));
    EXPECT_EQ(run.exit_code, 2) << tool;
    EXPECT_NE(run.err.find("mo_000.txt' is not a folder"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace velmora
