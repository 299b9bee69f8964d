#include "tools/publish/publish.h"

#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "web/packed_story.h"
#include "web/story_pack.h"

#include "support/stand_in_runtime.h"
#include "support/temp_story.h"
#include "tool_run.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Quote;
using testing::RunTool;

// What a story answers for one id or detail id: what it visits or returns, then its error.
std::string Answer(Story& files, std::string_view id, bool detail) {
  std::string seen;
  try {
    if (detail) return files.DetailText(id);
    files.ForEachRecord(id, [&](std::string_view r) { seen.append(r).append("|"); });
  } catch (const IoError& e) {
    seen += "error: " + e.message();
  }
  return seen;
}

// The page's story, from the folder as publishing reads it, answers as the reader's files do.
TEST(ReadStoryPack, ThePageAnswersAsTheFilesDo) {
  struct Case {
    std::string table;  // "-" for no table file
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> detail_ids;  // every detail id the table names
  };
  const std::vector<Case> cases = {
      {"000,,000,,a,001,none,001,mend\r001,,lf\n,,b\r\n001,,001,,c\r\n\x1A"
       "002,,002,,never\r\n",
       {{"text/detail_m/dm_000.txt", "one\rtwo\nthree"}, {"text/detail_m/dm_001.txt", "\xEF\xBB\xBFx\r\n\x1Ay"}},
       {"000", "001", "lf\n"}},
      // Detail ids naming no file, a missing folder, a folder, nothing, a NUL, and "last".
      {"000,,404,,a\r\n001,,sub/x,,b\r\n002,,dir,,c\r\n003,,,,d\r\n004,,a\x00"
       "b,,e\r\n005\r\n\r\n"s,
       {{"text/detail_m/dm_dir.txt/inner", ""}, {"text/detail_m/dm_a.txt", "a"}},
       {"404", "sub/x", "dir", "", "a\0b"s, "last"}},
      {"\xEF\xBB\xBF"
       "000,,000",
       {{"text/detail_m/dm_000.txt", "named by a record never reached"}},
       {"000"}},
      {"-", {{"text/detail_m/dm_000.txt", "x"}}, {}},
      {"-", {}, {}},
  };
  const std::vector<std::string> ids = {"000", "001", "002", "003", "004", "005", "", "404"};
  for (const Case& c : cases) {
    const testing::TempStory story;
    if (c.table != "-") story.WriteMoves(c.table);
    for (const auto& [path, bytes] : c.files) story.WriteFile(path, bytes);
    if (c.table == "-" && c.files.empty()) fs::remove_all(story.root() / "text");
    DiskStory disk(story.work().string());
    const std::string packed = Pack(ReadStoryPack(disk));
    // Errors name their files as the reader does, never by the folder the author publishes from.
    EXPECT_EQ(packed.find(story.root().string()), std::string::npos) << c.table;
    PackedStory page(Unpack(packed));
    for (const std::string& id : ids) {
      EXPECT_EQ(Answer(page, id, false), Answer(disk, id, false)) << "table '" << c.table << "' id '" << id << "'";
    }
    for (const std::string& id : c.detail_ids) {
      EXPECT_EQ(Answer(page, id, true), Answer(disk, id, true)) << "table '" << c.table << "' detail '" << id << "'";
    }
  }
}

// The detail ids a pack holds, as bytes and as errors.
std::vector<std::string> Ids(const StoryPack& pack) {
  std::vector<std::string> ids;
  for (const auto& [id, bytes] : pack.details) ids.push_back(id);
  for (const auto& [id, error] : pack.detail_errors)
    ids.push_back(id + " (" + std::to_string(error.error_number()) + ")");
  return ids;
}

// The page carries the table and the texts its records name, and names the rest left out.
TEST(ReadStoryPack, PacksExactlyTheTextsTheRecordsName) {
  const testing::TempStory story;
  story.WriteMoveLines({"000,,000,,a,001,none,001,mend", "001,,404,,b,000,none,000,mend", "never,,001,,mend"});
  story.WriteDetail("000", "start");
  story.WriteDetail("001", "a record no move reaches still names me");
  story.WriteDetail("draft-notes", "the author's own notes");
  story.WriteFile("text/notes/plan.txt", "more notes");
  story.WriteFile("text/move/old_mo_000.txt", "an old table");
  PackListing listing;
  const StoryPack pack = ReadStoryPack(DiskStory(story.work().string()), &listing);
  EXPECT_EQ(Ids(pack), (std::vector<std::string>{"000", "001", "404 (2)"}));
  EXPECT_EQ(Pack(pack).find("notes"), std::string::npos);
  EXPECT_EQ(Pack(pack).find("old table"), std::string::npos);

  std::vector<std::string> packed;
  for (const auto& file : listing.packed) packed.push_back(file.path + " " + std::to_string(file.bytes));
  // The table as its bytes, the texts as the reader shows them, each line with its CR LF.
  EXPECT_EQ(packed, (std::vector<std::string>{"../text/move/mo_000.txt 80", "../text/detail_m/dm_000.txt 7",
                                              "../text/detail_m/dm_001.txt 41"}));
  EXPECT_EQ(pack.details.at("000"), "start\r\n");
  ASSERT_EQ(listing.failed.size(), 1u);
  EXPECT_EQ(listing.failed[0].first, "../text/detail_m/dm_404.txt");
  EXPECT_EQ(listing.left_out, (std::vector<std::string>{"../text/detail_m/dm_draft-notes.txt",
                                                        "../text/move/old_mo_000.txt", "../text/notes/plan.txt"}));
  EXPECT_TRUE(listing.outside.empty());
}

// Whatever a path's links and ".." lead to, the page carries only files inside the story's
// text/ folder; a path outside it is what the page may not open, and one that leads nowhere
// is the reader's own error.
TEST(ReadStoryPack, NeverCarriesAFileFromOutsideTheStory) {
  const testing::TempStory elsewhere;
  elsewhere.WriteFile("secret.txt", "SECRET");
  const fs::path secret = elsewhere.root() / "secret.txt";
  struct Case {
    std::string what;
    // Lays the story out; the detail id of record 2, or nothing when the table is the case.
    std::function<std::optional<std::string>(const testing::TempStory&)> make;
    std::string packed_as;  // "" as its bytes, else the error number the page meets there
    bool outside;
  };
  const auto moves = [](const testing::TempStory& story, const std::string& detail_id) {
    story.WriteMoveLines({"000,,000,,a,001,none,001,mend", "001,," + detail_id + ",,mend"});
    story.WriteDetail("000", "start");
    return detail_id;
  };
  const std::vector<Case> cases = {
      {"a link to a file elsewhere",
       [&](const auto& story) {
         fs::create_symlink(secret, story.root() / "text/detail_m/dm_link.txt");
         return moves(story, "link");
       },
       "13", true},
      {"'..' out of the story through a folder that is there",
       [&](const auto& story) {
         fs::create_directory(story.root() / "text/detail_m/dm_x");
         return moves(story, "x/../../../" + fs::relative(elsewhere.root(), story.root()).string() + "/secret");
       },
       "13", true},
      {"'..' through a folder that is not there: the reader's own error",
       [&](const auto& story) {
         return moves(story, "/../../../../../../../.." + elsewhere.root().string() + "/secret");
       },
       "2", false},
      {"a link to another text of the story",
       [&](const auto& story) {
         fs::create_symlink("dm_000.txt", story.root() / "text/detail_m/dm_alias.txt");
         return moves(story, "alias");
       },
       "", false},
      {"the text folder itself a link to the story's files elsewhere",
       [&](const auto& story) {
         const std::string id = moves(story, "000");
         fs::rename(story.root() / "text", story.root() / "real-text");
         fs::create_directory_symlink("real-text", story.root() / "text");
         return id;
       },
       "", false},
      {"the move table a link to a file elsewhere",
       [&](const auto& story) -> std::optional<std::string> {
         story.WriteDetail("000", "start");
         fs::create_symlink(secret, story.root() / "text/move/mo_000.txt");
         return std::nullopt;
       },
       "13", true},
  };
  for (const Case& c : cases) {
    const testing::TempStory story;
    const std::optional<std::string> id = c.make(story);
    PackListing listing;
    const StoryPack pack = ReadStoryPack(DiskStory(story.work().string()), &listing);
    EXPECT_EQ(Pack(pack).find("SECRET"), std::string::npos) << c.what;
    std::vector<std::string> outside;
    for (const auto& [path, line] : listing.outside) outside.push_back(std::to_string(line) + " " + path);
    const std::string path = id ? "../text/detail_m/dm_" + *id + ".txt" : "../text/move/mo_000.txt";
    EXPECT_EQ(outside, c.outside ? std::vector<std::string>{(id ? "2 " : "0 ") + path} : std::vector<std::string>{})
        << c.what;
    // What the records name is never "left out", carried or not.
    EXPECT_EQ(listing.left_out, id ? std::vector<std::string>{} : std::vector<std::string>{"../text/detail_m/dm_000.txt"})
        << c.what;
    if (!id) {
      EXPECT_FALSE(pack.table_opened);
      ASSERT_TRUE(pack.table_error.has_value());
      EXPECT_EQ(pack.table_error->cause(), IoCause::kAccessDenied);
      continue;
    }
    const std::string as = c.packed_as.empty() ? *id : *id + " (" + c.packed_as + ")";
    EXPECT_EQ(Ids(pack), (*id == "000" ? std::vector<std::string>{"000"} : std::vector<std::string>{"000", as}))
        << c.what;
    // A page meets a file it may not carry as the reader meets one it may not open.
    if (c.outside) {
      EXPECT_EQ(pack.detail_errors.at(*id).cause(), IoCause::kAccessDenied) << c.what;
    }
  }
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of each element that opens exactly as `open`, in order.
std::vector<std::string> Elements(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const std::size_t begin = at + open.size();
    found.push_back(html.substr(begin, html.find(close, begin) - begin));
  }
  return found;
}

std::string Base64Decoded(const std::string& text) {
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
  std::size_t size = out.size();
  EXPECT_EQ(base64_decode_update(&ctx, &size, reinterpret_cast<std::uint8_t*>(out.data()), text.size(), text.data()),
            1);
  EXPECT_EQ(base64_decode_final(&ctx), 1);
  out.resize(size);
  return out;
}

// The bytes of a gzip member, whole: anything after its end is a fault.
std::string Gunzipped(const std::string& gz) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[1 << 16];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return out;
}

// The story a page carries: its data element's base64, inflated and unpacked.
StoryPack PageStory(const std::string& html) {
  const auto data = Elements(html, "<script type=\"application/octet-stream\" id=\"story\">", "</script>");
  EXPECT_EQ(data.size(), 1u);
  return data.empty() ? StoryPack{} : Unpack(Gunzipped(Base64Decoded(data[0])));
}

std::string Sha256Base64(const std::string& text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  std::string out(BASE64_ENCODE_RAW_LENGTH(sizeof digest), '\0');
  base64_encode_raw(out.data(), sizeof digest, digest);
  return out;
}

// The tool itself, over a runtime folder of the real page and a stand-in module.
class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteStandInRuntime(runtime, VELMORA_WEB_SOURCE);
    story.WriteMoveLines({"000,,000,,<img src=x onerror=alert(1)>,001,none,001,mend",
                          "001,,001,,back,000,none,000,rest,002,none,002,mend", "002,,001,,mend"});
    story.WriteDetail("000", "<script>alert(2)</script>\r\n");
    story.WriteDetail("001", "one\r\n");
  }

  testing::ToolRun Publish(const std::string& flags) const {
    return RunTool(std::string(VELMORA_PUBLISH) + " -C " + Quote(story.work()) + " --runtime " + Quote(runtime.root()) +
                   " " + flags);
  }
  std::string Out() const { return Quote(page()); }
  fs::path page() const { return story.root() / "page.html"; }

  testing::TempStory runtime;
  testing::TempStory story;
};

TEST_F(PublishTest, ThePageHoldsTheStoryAsDataAndLetsOnlyItsOwnScriptsRun) {
  const auto run = Publish("-o " + Out());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("0 errors"), std::string::npos) << run.err;
  const std::string html = Slurp(page());
  // The story's names and texts are never markup, nor anywhere in the page as they stand.
  EXPECT_EQ(html.find("onerror"), std::string::npos);
  EXPECT_EQ(html.find("alert("), std::string::npos);
  const StoryPack pack = PageStory(html);
  EXPECT_EQ(pack.table, Slurp(story.root() / "text/move/mo_000.txt"));
  const auto module = Elements(html, "<script type=\"application/wasm\" id=\"runtime_module\">", "</script>");
  ASSERT_EQ(module.size(), 1u);
  EXPECT_EQ(Gunzipped(Base64Decoded(module[0])), "\0asm\1\0\0\0"s);
  EXPECT_EQ(pack.details.at("000"), "<script>alert(2)</script>\r\n");

  // Each script and the style are allowed by their hash, of the text as a browser reads it.
  const auto policy = Elements(html, "Content-Security-Policy\" content=\"", "\"");
  ASSERT_EQ(policy.size(), 1u);
  const std::string& csp = policy[0];
  EXPECT_EQ(csp.find("default-src 'none';"), 0u) << csp;
  auto parts = Elements(html, "<script>", "</script>");
  EXPECT_EQ(parts.size(), 2u);
  for (const std::string& style : Elements(html, "<style>", "</style>")) parts.push_back(style);
  EXPECT_EQ(parts.size(), 3u);
  for (const std::string& text : parts) {
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(csp.find("'sha256-" + Sha256Base64(text) + "'"), std::string::npos) << text.substr(0, 60);
  }
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(fs::status(page()).permissions() & fs::perms::others_read, fs::perms::others_read);
}

// A story is mostly repeats: the page carries it in far fewer bytes than its files hold.
TEST_F(PublishTest, ThePageCarriesTheStoryCompressed) {
  std::string table;
  for (int i = 0; i < 5000; ++i) {
    const std::string id = std::to_string(i);
    table += id + ",,001,,next " + id + "," + std::to_string(i + 1) + ",none,000,back,000,001e,000,mend\r\n";
  }
  table = "000,,000,,on,0,none,0,mend\r\n" + table + "5000,,001,,mend\r\n";
  story.WriteMoves(table);
  ASSERT_EQ(Publish("--no-explore -o " + Out()).exit_code, 0);
  const std::string html = Slurp(page());
  const auto data = Elements(html, "<script type=\"application/octet-stream\" id=\"story\">", "</script>");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_LT(data[0].size(), table.size() / 4) << data[0].size() << " bytes of data for " << table.size();
  EXPECT_TRUE(PageStory(html).table == table);
}

TEST_F(PublishTest, AStartUpThatFailsIsRefusedUnlessForced) {
  story.WriteMoveLines({"000,,gone,,a,001,none,001,mend"});
  auto run = Publish("-o " + Out());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("start-up fails with the error box 'ﾌｧｲﾙが見つかりません.'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("error:"), std::string::npos) << "velmora-check's findings are shown: " << run.err;
  EXPECT_FALSE(fs::exists(page()));

  run = Publish("--force -o " + Out());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(fs::exists(page()));

  // A missing table fails start-up too.
  fs::remove(story.root() / "text/move/mo_000.txt");
  fs::remove(page());
  EXPECT_EQ(Publish("-o " + Out()).exit_code, 1);
  EXPECT_FALSE(fs::exists(page()));
}

TEST_F(PublishTest, NeverWaitsOnAPipeAndNeverLeavesAHalfPage) {
  // A pipe that the table does not name is no detail text of the story's.
  ASSERT_EQ(::mkfifo((story.root() / "text/detail_m/dm_spare.txt").c_str(), 0600), 0);
  auto run = Publish("-o " + Out());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  fs::remove(page());
  // A pipe where a detail text should be, or a link to one, is what the reader meets there: a
  // read that would wait, which it never waits on. The page shows the same box.
  const fs::path text = story.root() / "text/detail_m/dm_001.txt";
  for (const bool linked : {false, true}) {
    fs::remove(text);
    const fs::path pipe = linked ? story.root() / "text/detail_m/pipe" : text;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    if (linked) fs::create_symlink("pipe", text);
    run = Publish("--verbose -o " + Out());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("  packed ../text/detail_m/dm_001.txt as its error box 'I/O ｴﾗｰ (11)'"), std::string::npos)
        << run.err;
    EXPECT_EQ(PageStory(Slurp(page())).detail_errors.at("001").error_number(), EAGAIN) << run.err;
    fs::remove(page());
    fs::remove(pipe);
  }
  fs::remove(text);

  // A write that fails (the file size limit here) leaves the page that was there.
  story.WriteFile("page.html", "the old page");
  run = RunTool("trap '' XFSZ; ulimit -f 16; " + std::string(VELMORA_PUBLISH) + " -C " + Quote(story.work()) +
                " --runtime " + Quote(runtime.root()) + " -o " + Out());
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find("write error on " + page().string() + ": File too large"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(page()), "the old page");
  for (const auto& entry : fs::directory_iterator(story.root())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("page.html.")) << entry.path();
  }
}

// SIGINT, SIGTERM or SIGHUP while the page is made: the tool ends as the
// signal ends it, and leaves neither a page nor its temporary file.
// A page past the reader's bound is packed as the box the reader shows there, not its bytes, and
// publishing says so.
TEST_F(PublishTest, APagePastTheBoundIsPackedAsTheReadersBox) {
  story.WriteDetail("001", std::string(17u << 20, 'x'));
  const auto run = Publish("-o " + Out());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  for (const char* said :
       {"these detail texts are longer than the 16,777,216 bytes a reader shows, so the page holds the error box "
        "the reader shows there instead of them:\n  ../text/detail_m/dm_001.txt (17,825,794 bytes as shown)\n",
        "the detail text '../text/detail_m/dm_001.txt' is too long to show: ﾃｷｽﾄが長すぎて表示できません "
        "(17,825,794 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ)"}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << " in " << run.err;
  }
  const std::string html = Slurp(page());
  EXPECT_LT(html.size(), std::size_t{1} << 20);
  StoryPack pack = PageStory(html);
  EXPECT_FALSE(pack.details.contains("001"));
  EXPECT_EQ(pack.details_too_long.at("001"), (17u << 20) + 2);
  // The page's box is the reader's.
  const auto box = [](Story& files) {
    try {
      files.DetailText("001");
    } catch (const Error& e) {
      return e.message();
    }
    return std::string("shown");
  };
  PackedStory page_story(std::move(pack));
  DiskStory reader(story.work().string());
  EXPECT_EQ(box(page_story), box(reader));
  EXPECT_NE(box(reader), "shown");
}

TEST_F(PublishTest, AnInterruptLeavesNoHalfPage) {
  const auto temporary = [&] {
    for (const auto& entry : fs::directory_iterator(story.root())) {
      const std::string name = entry.path().filename().string();
      if (name != "page.html" && name.find("page.html") != std::string::npos) return true;
    }
    return false;
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The page is written whole and waits to be put in place.
    testing::HeldCall put_in_place("rename");
    testing::StartedTool publish({VELMORA_PUBLISH, "-C", story.work().string(), "--no-explore", "--runtime",
                                  runtime.root().string(), "-o", page().string()},
                                 put_in_place.Environment());
    ASSERT_EQ(put_in_place.WaitHeld(), publish.pid());
    ASSERT_TRUE(temporary()) << "no temporary file was seen";
    ::kill(publish.pid(), signal);
    const int status = publish.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_FALSE(temporary()) << signal;
    EXPECT_FALSE(fs::exists(page())) << signal;
  }
}

TEST_F(PublishTest, SaysWhatThePageCarriesAndWhatItLeavesOut) {
  story.WriteDetail("draft-notes", "the author's own notes");
  auto run = Publish("-o " + Out());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("packed the move table and the 2 detail texts its records name; left out 1 other files "
                         "under ../text/ (--verbose lists them)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("dm_draft-notes"), std::string::npos) << run.err;

  run = Publish("--verbose -o " + Out());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const char* line :
       {"  packed ../text/move/mo_000.txt (", "  packed ../text/detail_m/dm_000.txt (27 bytes)\n",
        "  packed ../text/detail_m/dm_001.txt (5 bytes)\n", "  left out ../text/detail_m/dm_draft-notes.txt\n"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in " << run.err;
  }

  // With no table there is none to pack: only its error box.
  fs::remove(story.root() / "text/move/mo_000.txt");
  run = Publish("--force -o " + Out());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("packed no move table, only the error a reader meets there; left out 3 other files"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("packed the move table"), std::string::npos) << run.err;
}

TEST_F(PublishTest, AFileOutsideTheStoryIsAnErrorThatForceDoesNotLift) {
  const testing::TempStory elsewhere;
  elsewhere.WriteFile("secret.txt", "SECRET");
  fs::remove(story.root() / "text/detail_m/dm_001.txt");
  fs::create_symlink(elsewhere.root() / "secret.txt", story.root() / "text/detail_m/dm_001.txt");
  for (const char* flags : {"", "--force "}) {
    const auto run = Publish(std::string(flags) + "-o " + Out());
    EXPECT_EQ(run.exit_code, 1) << flags << run.err;
    EXPECT_NE(run.err.find("velmora-publish: error: these paths lead outside the story's ../text/ folder"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  ../text/move/mo_000.txt:2: the detail id names ../text/detail_m/dm_001.txt\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ﾌｧｲﾙへのｱｸｾｽが拒否されました."), std::string::npos) << run.err;
    // Packed as that box, so not among the files left out.
    EXPECT_NE(run.err.find("the 2 detail texts its records name (1 of them as the error a reader meets there); left "
                           "out 0 other files"),
              std::string::npos)
        << run.err;
    ASSERT_TRUE(fs::exists(page())) << flags;
    const StoryPack pack = PageStory(Slurp(page()));
    EXPECT_FALSE(pack.details.contains("001"));
    EXPECT_EQ(pack.detail_errors.at("001").cause(), IoCause::kAccessDenied);
    EXPECT_EQ(Pack(pack).find("SECRET"), std::string::npos);
    fs::remove(page());
  }
}

// The page is never written over the story: its table, a detail text or a
// dm_*.txt no record names, by a path relative to where the tool runs.
TEST_F(PublishTest, NeverWritesOverTheStory) {
  story.WriteDetail("zzz", "a draft\r\n");
  const std::string table = Slurp(story.root() / "text/move/mo_000.txt");
  for (const char* output : {"../text/move/mo_000.txt", "../text/detail_m/dm_001.txt", "../text/detail_m/dm_zzz.txt",
                             "../text/detail_m/../move/./mo_000.txt"}) {
    const auto run = RunTool("cd " + Quote(story.work()) + " && " + VELMORA_PUBLISH + " --runtime " +
                             Quote(runtime.root()) + " -o " + output);
    EXPECT_EQ(run.exit_code, 2) << output << ": " << run.err;
    EXPECT_NE(run.err.find("cannot write '" + std::string(output) + "': it is inside the story's text/ folder"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Slurp(story.root() / "text/move/mo_000.txt"), table);
  EXPECT_EQ(Slurp(story.root() / "text/detail_m/dm_001.txt"), "one\r\n");
  EXPECT_EQ(Slurp(story.root() / "text/detail_m/dm_zzz.txt"), "a draft\r\n");
}

// Nor over the runtime it is made from: a page written there would be the
// runtime of every page published after it, which would never start.
TEST_F(PublishTest, NeverWritesOverItsOwnRuntime) {
  for (const char* part : {"page.html", "page.css", "page.js", "velmora-runtime.js", "velmora-runtime.wasm"}) {
    const std::string before = Slurp(runtime.root() / part);
    const auto run = Publish("--force -o " + Quote(runtime.root() / part));
    EXPECT_EQ(run.exit_code, 2) << part << ": " << run.err;
    EXPECT_NE(run.err.find("cannot write '" + (runtime.root() / part).string() + "': it is one of this run's own inputs"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Slurp(runtime.root() / part), before) << part;
  }
}

// The verdict is the analysis of the bytes the page holds, not of a second
// reading: a text whose link leads outside the story reads on disk, but the
// page holds its error, and so does the verdict.
TEST_F(PublishTest, TheVerdictIsOfTheBytesThePageHolds) {
  const testing::TempStory elsewhere;
  elsewhere.WriteFile("secret.txt", "SECRET\r\n");
  fs::remove(story.root() / "text/detail_m/dm_001.txt");
  fs::create_symlink(elsewhere.root() / "secret.txt", story.root() / "text/detail_m/dm_001.txt");
  const auto checked = RunTool(std::string(VELMORA_CHECK) + " --no-explore -C " + Quote(story.work()));
  EXPECT_EQ(checked.out.find("[missing-detail]"), std::string::npos) << checked.out;
  const auto run = Publish("--no-explore -o " + Out());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("  ../text/move/mo_000.txt:2:6: error: the detail text '../text/detail_m/dm_001.txt' cannot "
                         "be read: ﾌｧｲﾙへのｱｸｾｽが拒否されました. [field 3] [missing-detail]"),
            std::string::npos)
      << run.err;
}

// Each error is told once, as its cause, with how many findings follow from
// it: the count velmora-check gives it.
TEST_F(PublishTest, TheVerdictTellsEachCauseOnce) {
  story.WriteMoveLines({"000,,000,,Go,0O1,none,0O1,mend", "001,,001,,On,002,none,002,mend", "002,,001,,mend"});
  const auto run = Publish("-o " + Out());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const nlohmann::json j =
      nlohmann::json::parse(RunTool(std::string(VELMORA_CHECK) + " --json -C " + Quote(story.work())).out);
  ASSERT_EQ(j["summary"]["errors"], 1) << j.dump();
  std::string cause;
  for (const auto& d : j["diagnostics"]) {
    if (d.contains("consequences"))
      cause = "(and " + std::to_string(d["consequences"].get<int>()) + " findings that follow)";
  }
  ASSERT_FALSE(cause.empty()) << j.dump();
  EXPECT_NE(run.err.find("checked as velmora-check does: 1 errors, 0 warnings, 0 notes"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("did you mean '001'? [field 6] [no-record] " + cause + "\n"), std::string::npos) << run.err;
  std::size_t errors = 0;
  for (std::size_t at = run.err.find(": error: "); at != std::string::npos; at = run.err.find(": error: ", at + 1)) {
    ++errors;
  }
  EXPECT_EQ(errors, 1u) << run.err;
}

TEST_F(PublishTest, ExitCodes) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"--help", 0},
      {"", 2},              // no -o
      {"-o /dev/null", 2},  // not a regular file
      {"-o " + Quote(story.root() / "no/such/page.html"), 2},
      {"--bogus -o " + Out(), 2},
  };
  for (const auto& [flags, code] : cases) EXPECT_EQ(Publish(flags).exit_code, code) << flags;
  EXPECT_EQ(RunTool(std::string(VELMORA_PUBLISH) + " -C /no/such/folder -o " + Out()).exit_code, 2);
  // A runtime folder without the page's parts.
  EXPECT_EQ(RunTool(std::string(VELMORA_PUBLISH) + " -C " + Quote(story.work()) + " --runtime " + Quote(story.root()) +
                    " -o " + Out())
                .exit_code,
            2);
}

}  // namespace
}  // namespace velmora
