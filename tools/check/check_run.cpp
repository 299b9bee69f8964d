/*
 * Carries out one check, from opening the story's folder to the exit status. RunCheck puts a
 * MemoryStory over a DiskStory, has it analysed, and builds a Report that applies the output
 * options to the analysis. The summary figures are worked out once and go into whichever format is
 * written; the plain listing also takes details straight from the exploration. Reproductions are
 * saved after the report is written, and the status is worked out last. Failures while saving are
 * thrown, not returned.
 */
#include "tools/check/check_run.h"
#include "display/visible_text.h"

#include "display/display_text.h"
#include "engine/disk_story.h"
#include "engine/memory_story.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/listing.h"
#include "tools/cli/fd_output.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/cli/tool_options.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

// The counts are of causes: a finding that follows from another is counted apart.
std::vector<SummaryFigure> Summary(const Report& report, const ExploreResult* explored) {
  const FindingCounts counts = report.counts();
  // WriteSummary reads these four by position, so their order must stay and new figures belong
  // after them.
  std::vector<SummaryFigure> figures = {{"errors", counts.errors},
                                        {"warnings", counts.warnings},
                                        {"notes", counts.notes},
                                        {"following", counts.following}};
  if (explored != nullptr) {
    // "stopped" and "incomplete" carry the same flag under two keys, so a change to one has to be
    // made to both.
    figures.insert(figures.end(), {{"states", explored->states},
                                   {"transitions", explored->transitions},
                                   SummaryFigure::Flag("stopped", explored->stopped),
                                   SummaryFigure::Flag("incomplete", explored->stopped),
                                   {"moves", explored->moves},
                                   {"moves_reached", explored->moves_reached.size()},
                                   {"entries", explored->entries},
                                   {"entries_taken", explored->entries_taken},
                                   {"endings_reached", explored->endings}});
    std::vector<std::string> reached, never;
    // Ids are turned into display text here because a figure's names are UTF-8.
    for (const std::string& id : explored->endings_reached) reached.push_back(DisplayText(id));
    for (const std::string& id : explored->endings_never) never.push_back(DisplayText(id));
    figures.push_back(SummaryFigure::List("endings", reached));
    figures.back().names.insert(figures.back().names.end(), never.begin(), never.end());
    // List counted the reached names only, before the others were appended. With 3 endings reached
    // and 2 never reached, the count goes from 3 to 5 here.
    figures.back().count = figures.back().names.size();
    // Moving never is possible only now, after its names have been copied into "endings".
    figures.push_back(SummaryFigure::List("endings_never_reached", std::move(never)));
  }
  return figures;
}

// Writes the closing lines of the plain listing. The finding counts come from the first four
// figures and the rest from explored; when that is null, the summary ends after the counts.
void WriteSummary(std::ostream& out, const std::vector<SummaryFigure>& figures, const ExploreResult* explored) {
  if (explored != nullptr && explored->stopped) out << StoppedNotice(*explored) << '\n';
  // Counts as people read them, as in the rest of the listing: 17,000,001.
  out << Grouped(figures[0].count) << " errors, " << Grouped(figures[1].count) << " warnings, "
      << Grouped(figures[2].count) << " notes";
  if (figures[3].count == 1) out << ", and 1 finding that follows from them";
  if (figures[3].count > 1) out << ", and " << Grouped(figures[3].count) << " findings that follow from them";
  out << '\n';
  if (explored == nullptr) return;
  out << "explored " << Grouped(explored->states) << " states and " << Grouped(explored->transitions) << " choices"
      << "; moves covered " << Grouped(explored->moves_reached.size()) << " of " << Grouped(explored->moves)
      << "; entries covered " << Grouped(explored->entries_taken) << " of " << Grouped(explored->entries)
      << " (of the moves reached); endings reached " << Grouped(explored->endings) << '\n';
  // The endings by name, a few of each.
  constexpr std::size_t kNamed = 12;
  // Lists at most kNamed ids: for 15 it gives 12 names and " and 3 more". Escaping keeps a control
  // character in an id from breaking the line.
  const auto names = [&](const std::vector<std::string>& ids) {
    std::string list;
    for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) list += (i ? ", " : "") + Escaped(DisplayText(ids[i]));
    if (ids.size() > kNamed) list += " and " + Grouped(ids.size() - kNamed) + " more";
    return list;
  };
  out << "endings " << Grouped(explored->endings_reached.size() + explored->endings_never.size());
  if (!explored->endings_reached.empty()) out << ": reached " << names(explored->endings_reached);
  if (!explored->endings_never.empty()) {
    // The separator depends on whether a reached list came before: "endings 2: never a, b" without
    // one, "endings 2: reached a; never b" with one.
    out << (explored->endings_reached.empty() ? ": never " : "; never ") << names(explored->endings_never);
  }
  out << '\n';
}

// Each reproduction as a file in the folder --save-repros names, made if
// need be; its names are predictable, so a link planted at one is refused.
void SaveReproductions(const Report& report, const CheckRun& run, const MemoryStory& story) {
  // Needs a story that was built over a DiskStory, as RunCheck does; the pointer is not tested.
  const DiskStory& disk = *story.disk();
  // The table is asked for only when it has been opened; otherwise the rules are made without one.
  OutputRules rules = StoryOutputRules(disk, story.table_opened() ? &story.table() : nullptr);
  rules.follow_links = false;
  // Refused before it is made, as any file under text/ is.
  if (InsideStoryText(run.save_repros, rules)) {
    throw std::runtime_error("cannot write into '" + PictureControls(run.save_repros) + "': " + kInsideStoryText);
  }
  // A result other than 0 is an errno value, which strerror turns into the reason.
  if (const int error = MakeFolders(run.save_repros); error != 0) {
    throw std::runtime_error("cannot make the folder '" + PictureControls(run.save_repros) +
                             "': " + std::strerror(error));
  }
  report.SaveReproductions([&](const std::string& name, const std::string& choices) {
    ReplacingFile file(PathIn(run.save_repros, name), rules);
    // Without a usable descriptor the write is skipped and control goes on to Commit, where a
    // false result is raised with the file's own reason.
    if (file.fd() >= 0) {
      FdOutput out(file.fd());
      out.Write(choices);
      // The buffered bytes have to be in the file before Commit. Throwing here leaves the lambda
      // before Commit is reached, so a partly written file is not committed.
      if (!out.Flush()) throw std::runtime_error(WriteErrorText(out.error(), file.target()));
    }
    if (!file.Commit()) throw std::runtime_error(file.Why());
  });
}

}  // namespace

// Returns kExitFound or kExitClean; a run that could not be done leaves by an exception instead.
// The locals are each built from earlier ones, so their order matters.
int RunCheck(const CheckRun& run, std::ostream& out) {
  const DiskStory disk(run.folder);
  MemoryStory story(disk);
  AnalysisOptions options;
  options.explore = run.explore;
  options.exploration = run.exploration;
  // Must follow the copy of run.exploration, which would overwrite the player.
  options.exploration.player = run.player;
  const Analysis analysis = AnalyseStory(story, options);
  const Report report(analysis, run.report);
  const std::vector<SummaryFigure> figures = Summary(report, analysis.explored());
  switch (run.report.format) {
    case ReportFormat::kPlain:
      // Said first too, since a long listing would bury it.
      if (analysis.cut_short()) out << StoppedNotice(*analysis.explored()) << '\n';
      report.WritePlain(out, run.verbose);
      WriteSummary(out, figures, analysis.explored());
      break;
    case ReportFormat::kJson:
      report.WriteJson(out, figures);
      // The figures go inside the document. Nothing else may be written to out for JSON or SARIF,
      // as a loose line would make it unparsable.
      break;
    case ReportFormat::kSarif:
      report.WriteSarif(out, figures);
      break;
  }
  // Comes after the report, so that if saving throws, the findings are already in out and Check
  // can still send them.
  if (!run.save_repros.empty()) SaveReproductions(report, run, story);
  out.flush();
  // An exploration cut short affects the status only when --fail-on-incomplete was given.
  const bool cut_short = analysis.cut_short() && run.fail_on_incomplete;
  bool errors = false;
  // Severities are asked of the report, which was built with the --werror and --min-severity
  // settings, and the loop stops at the first error.
  for (std::uint32_t i = 0; i < analysis.size() && !errors; ++i) {
    errors = report.shown(i) && report.severity(i) == Severity::kError;
  }
  // The condition is errors or cut_short together: a story without errors still gives kExitFound
  // when cut_short is set.
  return errors || cut_short ? kExitFound : kExitClean;
}

}  // namespace velmora
