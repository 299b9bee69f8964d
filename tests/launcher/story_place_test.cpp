#include "launcher/story_place.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Stories laid out below a fresh folder, removed with it:
//   story/text/move/mo_000.txt, story/run/                 the sample's layout
//   bare/text/move/mo_000.txt                              no run/ folder
//   linked/text/move/mo_000.txt, linked/run -> elsewhere/  a run/ that leads out of the story
//   empty/run/, wrong/text/move/other.txt, loose/mo_000.txt
//   dangling/text/move/mo_000.txt -> ../../drafts/mo.txt   a table linked to nothing
//   hollow/text/move/mo_000.txt/, hollow/run/              a table that is a folder
//   flat/text                                              text/ that is a file
class StoryPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-place-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    for (const char* story : {"story", "bare", "linked"}) Write(fs::path(story) / "text" / "move" / "mo_000.txt");
    fs::create_directories(root_ / "story" / "run");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "linked" / "run");
    fs::create_directories(root_ / "empty" / "run");
    Write(fs::path("wrong") / "text" / "move" / "other.txt");
    Write(fs::path("loose") / "mo_000.txt");
    fs::create_symlink(root_ / "story", root_ / "story-link");
    fs::create_directories(root_ / "dangling" / "text" / "move");
    fs::create_directories(root_ / "dangling" / "run");
    fs::create_symlink(fs::path("..") / ".." / "drafts" / "mo.txt",
                       root_ / "dangling" / "text" / "move" / "mo_000.txt");
    fs::create_directories(root_ / "hollow" / "text" / "move" / "mo_000.txt");
    fs::create_directories(root_ / "hollow" / "run");
    Write(fs::path("flat") / "text");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const fs::path& relative) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << "000,,000,,mend\r\n";
  }

  fs::path root_;
};

TEST_F(StoryPlaceTest, FindsTheWorkingFolderFromWhichTheReaderReadsTheTable) {
  struct Case {
    const char* place;
    const char* working_folder;
  };
  const Case cases[] = {
      {"story", "story/run"},
      {"story/", "story/run"},
      {"story/run", "story/run"},
      {"story/text/move/mo_000.txt", "story/run"},
      // No run/: the text/ folder has the story beside it too.
      {"bare", "bare/text"},
      {"bare/text/move/mo_000.txt", "bare/text"},
      {"bare/text", "bare/text"},
      // run/ leads elsewhere, where ../text is not the story's.
      {"linked", "linked/text"},
      // A link to a story is the story.
      {"story-link", "story/run"},
      {"story-link/text/move/mo_000.txt", "story/run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const fs::path found = WorkingFolderFor(root_ / c.place);
    EXPECT_EQ(found, root_ / c.working_folder);
    // What the reader will open from there is the story's own table.
    EXPECT_TRUE(fs::equivalent(found / ".." / "text" / "move" / "mo_000.txt",
                               fs::canonical(root_ / c.working_folder).parent_path() / "text" / "move" / "mo_000.txt"));
  }
}

TEST_F(StoryPlaceTest, SaysWhyAPlaceHoldsNoStory) {
  struct Case {
    const char* place;
    const char* message;  // what the message says after the place, with the fixture's folder as ROOT
  };
  const Case cases[] = {
      {"empty", ": neither it nor the folder above it holds text/move/mo_000.txt"},
      {"elsewhere", ": neither it nor the folder above it holds text/move/mo_000.txt"},
      {"wrong", ": neither it nor the folder above it holds text/move/mo_000.txt"},
      {"flat", ": neither it nor the folder above it holds text/move/mo_000.txt"},
      {"wrong/text/move/other.txt", " is no story's move table: the reader reads text/move/mo_000.txt"},
      {"loose/mo_000.txt", " is no story's move table: the reader reads text/move/mo_000.txt"},
      {"missing", ": ROOT/missing is not there"},
      {"missing/run", ": ROOT/missing is not there"},
      {"flat/text/run", ": ROOT/flat/text is a file, not a folder"},
      // The table the reader would open is linked to nothing, or is a folder: from the story,
      // from its run/ folder and from the table itself.
      {"dangling", ": ROOT/dangling/text/move/mo_000.txt is a link to ../../drafts/mo.txt, which is not there"},
      {"dangling/run", ": ROOT/dangling/text/move/mo_000.txt is a link to ../../drafts/mo.txt, which is not there"},
      {"dangling/text/move/mo_000.txt",
       ": ROOT/dangling/text/move/mo_000.txt is a link to ../../drafts/mo.txt, which is not there"},
      {"hollow", ": ROOT/hollow/text/move/mo_000.txt is a folder, not a move table"},
      {"hollow/run", ": ROOT/hollow/text/move/mo_000.txt is a folder, not a move table"},
      {"hollow/text/move/mo_000.txt", ": it is a folder, not a move table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const fs::path place = root_ / c.place;
    std::string want = c.message;
    if (const std::size_t at = want.find("ROOT"); at != std::string::npos) want.replace(at, 4, root_.string());
    try {
      WorkingFolderFor(place);
      ADD_FAILURE() << "found a story";
    } catch (const NoStory& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(place.string()), std::string::npos) << message;
      EXPECT_TRUE(message.ends_with(want)) << message;
    }
  }
}

TEST_F(StoryPlaceTest, AnEmptyNameIsNoStory) {
  try {
    WorkingFolderFor("");
    ADD_FAILURE() << "found a story";
  } catch (const NoStory& error) {
    EXPECT_STREQ(
        error.what(),
        "no story named: the name is empty (give a story's folder, its run/ folder or its text/move/mo_000.txt)");
  }
}

}  // namespace
}  // namespace velmora
