#include "tools/lsp/story_diagnostics.h"

#include "display/display_text.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/listing.h"
#include "tools/lsp/navigation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace velmora::lsp {
namespace {

using nlohmann::json;

// More findings than this under one cause are counted, not listed; and more
// choices than this on the way to a finding.
constexpr std::size_t kListedConsequences = 50;
constexpr std::size_t kShownSteps = 20;
constexpr std::string_view kFromLastSave = " (from the last save)";

int SeverityCode(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return 1;
    case Severity::kWarning:
      return 2;
    case Severity::kNote:
      return 3;
  }
  return 3;
}

// Where reader line `line` (from 1) of a text starts: 0 for line 0 and past the last.
std::size_t ReaderLineStart(std::string_view bytes, std::uint32_t line) {
  // Counted from the line ends themselves: a line the reader assembles need not lie in the bytes.
  std::size_t at = 0;
  for (std::uint32_t n = 1; n < line; ++n) {
    const std::size_t cr = bytes.find('\r', at);
    if (cr == std::string_view::npos) return 0;
    at = cr + 1;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return at < bytes.size() || line == 1 ? at : 0;
}

// A finding's range, a whole line shown on its first editor line only.
json RangeFor(const TextDocument& text, ByteSpan span, bool whole_line) {
  if (whole_line) {
    const Position start = text.PositionOf(span.begin);
    span.end = std::min(span.end, text.OffsetOf({start.line, 0xFFFFFFFFu}));
  }
  return RangeOf(text, span);
}

// One finding of one of the analyses, at its place in the text the editor holds now.
struct Placed {
  const Analysis* analysis;
  std::uint32_t finding;
  std::uint32_t line;  // in the current table, for a finding on it
  bool stale;          // of a text that has changed since
};

// What follows from one cause, in the order the checker lists it: all of it
// counted, the first kListedConsequences kept.
struct Group {
  std::size_t count = 0;
  std::vector<Placed> listed;
  std::map<Check, std::size_t> kinds;
  bool stale = false;
};

// A finding of playing, placed in the current text: where it is now, and
// what it goes under.
struct Played {
  enum class Under : std::uint8_t { kItself, kPlayed, kCurrent };
  std::uint32_t finding;
  std::uint32_t line;
  std::uint32_t cause;  // in the explored analysis (kPlayed) or the current one (kCurrent)
  Under under;
};

// How many causes of one file the editor is shown, by severity, errors first.
struct FileTally {
  std::array<std::size_t, 3> causes{};  // by SeverityRank
  std::array<std::size_t, 3> taken{};
  std::size_t following = 0;        // findings that follow from the file's causes, shown or not
  std::size_t following_shown = 0;  // those under the causes shown

  // Whether one more cause of severity `rank` is shown: the file's more
  // severe causes all come first.
  bool Take(std::size_t rank) {
    std::size_t before = 0;
    for (std::size_t r = 0; r < rank; ++r) before += causes[r];
    if (before + taken[rank] >= kPublishedPerFile) return false;
    ++taken[rank];
    return true;
  }
  std::size_t total() const { return causes[0] + causes[1] + causes[2]; }
  std::size_t shown() const { return taken[0] + taken[1] + taken[2]; }
};

// Errors first, then warnings, then notes, as the protocol numbers them.
std::size_t SeverityRank(Severity severity) { return static_cast<std::size_t>(SeverityCode(severity) - 1); }

// "3 errors, 1 warning": the counts that are not 0.
std::string SeverityCounts(const std::array<std::size_t, 3>& by_rank) {
  constexpr std::array<std::string_view, 3> kNames = {"error", "warning", "note"};
  std::string told;
  for (std::size_t r = 0; r < by_rank.size(); ++r) {
    if (by_rank[r] == 0) continue;
    told += (told.empty() ? "" : ", ") + Grouped(by_rank[r]) + " " + std::string(kNames[r]) + (by_rank[r] == 1 ? "" : "s");
  }
  return told;
}

// Publishes at most kPublishedPerFile causes a file, so that what the server
// holds and sends for a flood of findings stays bounded: each finding is
// visited a few times in place and only the causes published are built.
class Builder {
 public:
  Builder(const Analysis& current, const Analysis* explored, bool stale, const DiagnosticPlaces& places)
      : current_(current), explored_(explored), stale_(stale), places_(places) {}

  StoryDiagnostics Run() {
    out_.by_uri[places_.table_uri] = json::array();
    if (explored_ != nullptr) PlacePlayed();
    ForEachCause([&](const Placed& p) { ++tally_[FileOf(p)].causes[Rank(p)]; });
    std::vector<Placed> chosen;
    ForEachCause([&](const Placed& p) {
      if (!tally_[FileOf(p)].Take(Rank(p))) return;
      chosen.push_back(p);
      (p.analysis == &current_ ? groups_ : played_groups_).try_emplace(p.finding);
    });
    GatherConsequences();
    for (const Placed& p : chosen) {
      Publish(p, (p.analysis == &current_ ? groups_ : played_groups_).at(p.finding));
    }
    for (const auto& [file, tally] : tally_) NoteUnshown(file, tally);
    if (explored_ != nullptr && explored_->cut_short() && places_.table != nullptr) {
      out_.by_uri[places_.table_uri].push_back(
          {{"range", RangeOf(*places_.table, {0, 0})},
           {"severity", SeverityCode(Severity::kNote)},
           {"code", "explore-bound"},
           {"source", Source(true)},
           {"message", StoppedNotice(*explored_->explored()) + Marked(stale_)}});
    }
    return std::move(out_);
  }

 private:
  static void Add(Group& group, const Placed& p) {
    ++group.count;
    if (group.listed.size() < kListedConsequences) group.listed.push_back(p);
    ++group.kinds[p.analysis->findings().check(p.finding)];
    group.stale = group.stale || p.stale;
  }
  static std::string Marked(bool stale) { return stale ? std::string(kFromLastSave) : std::string(); }
  std::string Source(bool stale) const { return stale ? "velmora explore, last save" : "velmora explore"; }
  static std::string_view FileOf(const Placed& p) { return p.analysis->findings().file(p.finding); }
  std::size_t Rank(const Placed& p) const { return SeverityRank(p.analysis->findings().severity(p.finding)); }

  // The line in the current table of the record at `line` of the explored
  // one: the same record of the same move id, or nothing when it is gone.
  std::optional<std::uint32_t> LineNow(std::uint32_t line) const {
    if (!stale_ || line == 0) return line;
    const MoveTable& then = explored_->table();
    const MoveTable& now = current_.table();
    if (line > then.size()) return std::nullopt;
    const std::string_view id = then.id(line - 1);
    std::uint32_t at = now.Find(id);
    for (std::uint32_t n = then.Find(id); n != line - 1 && at != MoveTable::kNone; n = then.NextRecord(n)) {
      at = now.NextRecord(at);
    }
    if (at == MoveTable::kNone) return std::nullopt;
    return at + 1;
  }

  // The finding of `check` at `line` and `field` of the current text, if there is one.
  std::optional<std::uint32_t> CurrentAt(Check check, std::uint32_t line, std::uint32_t field) const {
    return current_.findings().FindAt(kMoveTablePath, check, line, field);
  }

  // The findings of playing, each where it is now: under the cause it has
  // now, or a cause of its own; those that followed from a slip since mended go.
  void PlacePlayed() {
    const Findings& found = explored_->findings();
    for (std::uint32_t i = 0; i < explored_->size(); ++i) {
      if (!FoundByPlaying(found.check(i))) continue;
      const std::optional<std::uint32_t> line = LineNow(found.line(i));
      if (!line) continue;
      const std::uint32_t c = explored_->cause(i);
      if (c == Causes::kNone) {
        played_.push_back({i, *line, c, Played::Under::kItself});
      } else if (FoundByPlaying(found.check(c))) {
        played_.push_back({i, *line, c, Played::Under::kPlayed});
      } else if (const std::optional<std::uint32_t> c_line = LineNow(found.line(c))) {
        // A slip of the files is the current text's: what follows from it goes under it while it is there.
        if (const auto now = CurrentAt(found.check(c), *c_line, found.field(c))) {
          played_.push_back({i, *line, *now, Played::Under::kCurrent});
        }
      }
    }
  }

  // Every cause with a text to show it in, the current analysis's first.
  template <typename Visit>
  void ForEachCause(const Visit& visit) const {
    const Findings& found = current_.findings();
    for (std::uint32_t i = 0; i < current_.size(); ++i) {
      if (!current_.follows(i) && TextOf(found.file(i)) != nullptr) visit(Placed{&current_, i, found.line(i), false});
    }
    for (const Played& p : played_) {
      if (p.under != Played::Under::kItself) continue;
      const Placed placed{explored_, p.finding, p.line, stale_};
      if (TextOf(FileOf(placed)) != nullptr) visit(placed);
    }
  }

  // What follows from the causes shown goes under them; the rest is counted.
  void GatherConsequences() {
    const Findings& found = current_.findings();
    for (std::uint32_t i = 0; i < current_.size(); ++i) {
      if (!current_.follows(i)) continue;
      const Placed p{&current_, i, found.line(i), false};
      Follow(groups_, current_.cause(i), p);
    }
    for (const Played& p : played_) {
      const Placed placed{explored_, p.finding, p.line, stale_};
      if (p.under == Played::Under::kPlayed) Follow(played_groups_, p.cause, placed);
      if (p.under == Played::Under::kCurrent) Follow(groups_, p.cause, placed);
    }
  }
  void Follow(std::map<std::uint32_t, Group>& groups, std::uint32_t cause, const Placed& p) {
    FileTally& tally = tally_[FileOf(p)];
    ++tally.following;
    const auto group = groups.find(cause);
    if (group == groups.end()) return;
    ++tally.following_shown;
    Add(group->second, p);
  }

  const TextDocument* TextOf(std::string_view file) const {
    return file == kMoveTablePath ? places_.table : places_.detail_text(file);
  }
  std::string UriOf(std::string_view file) const {
    return file == kMoveTablePath ? places_.table_uri : places_.detail_uri(file);
  }

  // The range of a finding's line and field in the text the editor holds.
  json RangeOfPlace(std::string_view file, std::uint32_t line, std::uint32_t field) const {
    const TextDocument* text = TextOf(file);
    if (file == kMoveTablePath) {
      ByteSpan span = FieldSpan(current_.table(), line, field);
      // An LF without CR at the end of a field, or of the line a field it
      // lacks is at the end of, is where the editor ends a line: the range
      // stays before it, on the line the field is on, and never past the
      // last line at the end of the text.
      const std::string_view bytes = current_.table().bytes();
      while (span.end > span.begin && bytes[span.end - 1] == '\n') --span.end;
      while (span.begin == span.end && span.begin > 0 && bytes[span.begin - 1] == '\n') span.end = --span.begin;
      return RangeFor(*text, span, field == 0);
    }
    const std::size_t start = line == 0 ? 0 : ReaderLineStart(text->bytes(), line);
    return RangeFor(*text, {start, text->bytes().size()}, true);
  }
  json Location(std::string_view file, std::uint32_t line, std::uint32_t field) const {
    return {{"uri", UriOf(file)}, {"range", RangeOfPlace(file, line, field)}};
  }

  // The way that shows a finding: the state it starts in, when not at
  // start-up, and the first of the choices from there, each where it is taken.
  void Steps(const Placed& p, const Finding& d, json& related) const {
    const Findings& found = p.analysis->findings();
    const MoveTable& table = p.analysis->table();
    if (d.from) {
      const std::optional<std::uint32_t> line =
          p.analysis == explored_ ? LineNow(found.start_line(p.finding)) : found.start_line(p.finding);
      if (!line) return;
      std::string events;
      for (const std::string& key : d.from->ended) events += (events.empty() ? "" : ", ") + DisplayText(key);
      related.push_back({{"location", Location(kMoveTablePath, *line, 0)},
                         {"message", "start in move '" + DisplayText(d.from->move) + "'" +
                                         (events.empty() ? std::string() : " with events " + events + " ended") +
                                         Marked(p.stale)}});
    }
    const std::vector<ChoiceTree::Step> steps = found.steps(p.finding);
    int k = 0;
    for (const ChoiceTree::Step& step : steps) {
      if (k == static_cast<int>(kShownSteps)) {
        related.push_back({{"location", related.back()["location"]},
                           {"message", "and " + Grouped(steps.size() - kShownSteps) +
                                           " more choices (the line to see it takes them all)" + Marked(p.stale)}});
        return;
      }
      const int entry = step.choice + 1;
      std::string name;
      if (step.line >= 1 && step.line <= table.size()) {
        name = DisplayText(
            MoveRecord(table.line(step.line - 1)).Field(static_cast<int>(EntryField(entry, FieldRole::kName))));
      }
      const std::optional<std::uint32_t> line = p.analysis == explored_ ? LineNow(step.line) : step.line;
      if (!line) return;
      related.push_back({{"location", Location(kMoveTablePath, *line, EntryField(entry, FieldRole::kName))},
                         {"message", "choice " + std::to_string(++k) + ": entry " + std::to_string(entry) + " ('" +
                                         name + "')" + Marked(p.stale)}});
    }
  }

  void Publish(const Placed& p, const Group& group) {
    const Findings& found = p.analysis->findings();
    const std::uint32_t i = p.finding;
    const std::string_view file = found.file(i);
    const Finding d = found.Get(i);
    std::string message = d.text;
    if (!d.repro.empty()) message += "\nto see it: " + d.repro;
    if (group.count > 0) {
      const std::size_t n = group.count;
      message += "\n" + Grouped(n) + (n == 1 ? " finding follows" : " findings follow") + " from it: so " +
                 ConsequencesText(group.kinds) + Marked(group.stale && !p.stale);
    }
    message += Marked(p.stale);
    json related = json::array();
    for (const RelatedPlace& r : d.related) {
      const std::optional<std::uint32_t> line = p.analysis == explored_ ? LineNow(r.line) : r.line;
      if (line && TextOf(r.file) != nullptr) {
        related.push_back({{"location", Location(r.file, *line, r.field)}, {"message", r.text}});
      }
    }
    Steps(p, d, related);
    for (const Placed& f : group.listed) {
      const Findings& of = f.analysis->findings();
      if (TextOf(of.file(f.finding)) == nullptr) continue;
      const Finding c = of.Get(f.finding);
      std::string text = c.text + " [" + std::string(NameOf(c.check)) + "]";
      if (!c.repro.empty()) text += "; to see it: " + c.repro;
      related.push_back({{"location", Location(c.file, f.line, c.field)}, {"message", text + Marked(f.stale)}});
    }
    if (group.count > group.listed.size()) {
      related.push_back({{"location", Location(file, p.line, d.field)},
                         {"message", "and " + Grouped(group.count - group.listed.size()) +
                                         " more (velmora-check --verbose lists them)"}});
    }
    json diagnostic = {{"range", RangeOfPlace(file, p.line, d.field)},
                       {"severity", SeverityCode(d.severity)},
                       {"code", NameOf(d.check)},
                       {"source", FoundByPlaying(d.check) ? Source(p.stale) : std::string("velmora")},
                       {"message", message}};
    if (!related.empty()) diagnostic["relatedInformation"] = std::move(related);
    if (p.analysis == &current_) out_.of_finding.emplace(i, diagnostic);
    out_.by_uri[UriOf(file)].push_back(std::move(diagnostic));
  }

  // Says, at the top of a file, how many of its findings are not shown there.
  void NoteUnshown(std::string_view file, const FileTally& tally) {
    const std::size_t unshown = tally.total() - tally.shown();
    if (unshown == 0) return;
    std::array<std::size_t, 3> by_rank{};
    for (std::size_t r = 0; r < by_rank.size(); ++r) by_rank[r] = tally.causes[r] - tally.taken[r];
    std::string message = "only " + Grouped(tally.shown()) + " of this file's " + Grouped(tally.total()) +
                          " findings are shown here, errors first; the other " + Grouped(unshown) + " (" +
                          SeverityCounts(by_rank) + ")";
    if (const std::size_t following = tally.following - tally.following_shown; following > 0) {
      message += " and " + Grouped(following) + (following == 1 ? " finding" : " findings") + " that follow from them";
    }
    message += " are not: velmora-check --verbose lists them all";
    out_.by_uri[UriOf(file)].push_back({{"range", RangeOf(*TextOf(file), {0, 0})},
                                        {"severity", SeverityCode(Severity::kNote)},
                                        {"code", "more-findings"},
                                        {"source", "velmora"},
                                        {"message", message}});
  }

  const Analysis& current_;
  const Analysis* explored_;
  const bool stale_;
  const DiagnosticPlaces& places_;
  std::vector<Played> played_;
  std::map<std::string_view, FileTally> tally_;    // by file
  std::map<std::uint32_t, Group> groups_;         // of the causes shown, by cause in the current analysis
  std::map<std::uint32_t, Group> played_groups_;  // the same in the explored one
  StoryDiagnostics out_;
};

}  // namespace

StoryDiagnostics DiagnosticsOf(const Analysis& current, const Analysis* explored, bool stale,
                               const DiagnosticPlaces& places) {
  return Builder(current, explored, stale, places).Run();
}

}  // namespace velmora::lsp
