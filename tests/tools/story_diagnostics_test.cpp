// A story's findings as the editor is shown them, in-process: one diagnostic
// per cause with what follows from it under it, a bound on how many a file
// shows, and what playing found on an older text placed on the current one.
#include "tools/lsp/story_diagnostics.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::lsp {
namespace {

using Json = nlohmann::json;
using Details = std::map<std::string, std::string, std::less<>>;

constexpr const char* kUri = "file:///s/text/move/mo_000.txt";

// One text of the move table as the editor holds it, analysed as the server does.
struct Text {
  explicit Text(const std::string& table, bool explore)
      : story(table, Details{{"p", "page\r\n"}}),
        document(Cp932Bytes{table, {}, {}}, Units::kUtf16),
        analysis(AnalyseStory(story, Options(explore))) {}
  static AnalysisOptions Options(bool explore) {
    AnalysisOptions options;
    options.explore = explore;
    return options;
  }
  MemoryStory story;
  TextDocument document;
  Analysis analysis;
};

Json Published(const Text& current, const Text* explored, bool stale) {
  DiagnosticPlaces places;
  places.table_uri = kUri;
  places.table = &current.document;
  places.detail_text = [](std::string_view) -> const TextDocument* { return nullptr; };
  places.detail_uri = [](std::string_view file) { return std::string(file); };
  return DiagnosticsOf(current.analysis, explored ? &explored->analysis : nullptr, stale, places).by_uri.at(kUri);
}

// A slip is one diagnostic; what follows from it, whether the checks or
// playing found it, is its related information and is counted in its message.
TEST(StoryDiagnostics, OneDiagnosticPerCauseWithWhatFollowsUnderIt) {
  const std::string table =
      "000,,p,,Go,0O1,none,0O1,End,009,none,009,mend\r\n001,,p,,On,002,none,002,mend\r\n002,,p,,mend\r\n"
      "009,,p,,mend\r\n";
  const Text current(table, false);
  const Text explored(table, true);
  const Json published = Published(current, &explored, false);
  std::vector<std::string> codes;
  for (const Json& d : published) codes.push_back(d["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"no-record", "ending-reached"})) << published.dump(1);
  const Json& slip = published[0];
  const std::string message = slip["message"];
  EXPECT_EQ(message.substr(0, message.find('\n')),
            "no record has move id '0O1': taking entry 1 changes nothing; did you mean '001'?");
  EXPECT_NE(message.find("\n3 findings follow from it: so 1 choice changes nothing, 1 move can never be shown, "
                         "1 ending is never reached"),
            std::string::npos)
      << message;
  std::vector<std::string> related;
  for (const Json& r : slip["relatedInformation"]) related.push_back(r["message"]);
  EXPECT_EQ(related.front(), "the record of move id '001'");
  EXPECT_NE(std::find(related.begin(), related.end(), "move '001' can never be shown [unreachable-move]"),
            related.end());
  EXPECT_EQ(slip["range"]["start"], (Json{{"line", 0}, {"character", 11}}));
}

// Past kPublishedPerFile causes, errors come first and one note at the top
// of the file counts the rest by severity.
TEST(StoryDiagnostics, AFloodIsBoundedErrorsFirstAndTheRestCounted) {
  std::string table = "000,,p,,mend\r\n";
  for (int k = 0; k < 600; ++k)
    table += "1" + std::to_string(k) + ",,p,,,000,none,000,Go,9" + std::to_string(k) + ",none,9" + std::to_string(k) +
             ",mend\r\n";
  const Text current(table, false);
  const Json published = Published(current, nullptr, false);
  ASSERT_EQ(published.size(), kPublishedPerFile + 1);
  std::size_t errors = 0;
  for (std::size_t k = 0; k < kPublishedPerFile; ++k) errors += published[k]["severity"] == 1;
  EXPECT_EQ(errors, 600u) << "every error is shown before any warning";
  const Json& note = published.back();
  EXPECT_EQ(note["code"], "more-findings");
  EXPECT_EQ(note["message"],
            "only 1,000 of this file's 1,200 findings are shown here, errors first; the other 200 (200 warnings) are "
            "not: velmora-check --verbose lists them all");
}

// What playing found on the text last saved is shown on the record of the
// same move id now, marked as from the last save.
TEST(StoryDiagnostics, WhatPlayingFoundBeforeAnEditStaysOnItsRecord) {
  const Text saved("000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n", true);
  const Text current("000,,p,,Go,001,none,001,mend\r\n005,,p,,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n", false);
  const Json published = Published(current, &saved, true);
  const Json* unreached = nullptr;
  for (const Json& d : published) {
    if (d["code"] == "ending-unreached") unreached = &d;
  }
  ASSERT_NE(unreached, nullptr) << published.dump(1);
  EXPECT_EQ((*unreached)["range"]["start"]["line"], 3);
  EXPECT_EQ((*unreached)["message"], "ending '009' is never reached: no entry leads to it (from the last save)");
  EXPECT_EQ((*unreached)["source"], "velmora explore, last save");
}

}  // namespace
}  // namespace velmora::lsp

namespace velmora::lsp {
namespace {

// A detail text whose lines end in LF alone is one line to the reader: its
// finding is on the text's first line, where the checker puts it (1:1), not
// past its end.
TEST(StoryDiagnostics, ADetailTextOfLfLinesHasItsFindingAtItsStart) {
  for (const std::string page : {"one\ntwo", "one\ntwo\n"}) {
    MemoryStory story("000,,p,,mend\r\n", Details{{"p", page}});
    AnalysisOptions options;
    options.explore = false;
    const Analysis analysis = AnalyseStory(story, options);
    const TextDocument table(Cp932Bytes{"000,,p,,mend\r\n", {}, {}}, Units::kUtf16);
    const TextDocument detail(Cp932Bytes{page, {}, {}}, Units::kUtf16);
    DiagnosticPlaces places;
    places.table_uri = kUri;
    places.table = &table;
    places.detail_text = [&](std::string_view) -> const TextDocument* { return &detail; };
    places.detail_uri = [](std::string_view) { return std::string("file:///s/text/detail_m/dm_p.txt"); };
    const Json published =
        DiagnosticsOf(analysis, nullptr, false, places).by_uri.at("file:///s/text/detail_m/dm_p.txt");
    ASSERT_EQ(published.size(), 1u) << published.dump();
    EXPECT_EQ(published[0]["code"], "lf-line-ends");
    EXPECT_EQ(published[0]["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
    EXPECT_EQ(published[0]["range"]["end"], (Json{{"line", 0}, {"character", 3}}));
  }
}

}  // namespace
}  // namespace velmora::lsp
