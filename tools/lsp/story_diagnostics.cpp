#include "tools/lsp/story_diagnostics.h"

#include "display/display_text.h"
#include "engine/line_reader.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/story_paths.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/checks.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/listing.h"
#include "tools/lsp/navigation.h"
#include "tools/lsp/story_files.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmora::lsp {
namespace {

using nlohmann::json;

// More findings than this under one cause are counted, not listed.
constexpr std::size_t kListedConsequences = 200;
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
  LineReader reader(bytes);
  std::string_view text;
  for (std::uint32_t n = 1; reader.Next(text); ++n) {
    if (n == line) return static_cast<std::size_t>(text.data() - bytes.data());
  }
  return 0;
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

// What follows from one cause, in the order the checker lists it.
struct Group {
  std::vector<Placed> following;
  std::map<std::string_view, std::size_t> kinds;
  bool stale = false;
};

class Builder {
 public:
  Builder(const Analysis& current, const Analysis* explored, bool stale, const DiagnosticPlaces& places)
      : current_(current), explored_(explored), stale_(stale), places_(places) {}

  StoryDiagnostics Run() {
    out_.by_uri[places_.table_uri] = json::array();
    std::vector<std::uint32_t> causes;
    for (std::uint32_t i = 0; i < current_.size(); ++i) {
      if (current_.follows(i)) {
        Add(groups_[current_.cause(i)], Placed{&current_, i, current_.findings().line(i), false});
      } else {
        causes.push_back(i);
      }
    }
    std::vector<Placed> played = explored_ ? PlayedCauses() : std::vector<Placed>();
    for (const std::uint32_t i : causes) Publish(Placed{&current_, i, current_.findings().line(i), false}, groups_[i]);
    for (const Placed& p : played) Publish(p, played_groups_[p.finding]);
    if (explored_ != nullptr && explored_->cut_short() && places_.table != nullptr) {
      out_.by_uri[places_.table_uri].push_back(
          {{"range", RangeOf(*places_.table, {0, 0})},
           {"severity", SeverityCode(Severity::kNote)},
           {"code", "explore-bound"},
           {"source", Source(true)},
           {"message", StoppedNotice(explored_->explored()->states) + " (maxStates)" + Marked(stale_)}});
    }
    return std::move(out_);
  }

 private:
  static void Add(Group& group, const Placed& p) {
    group.following.push_back(p);
    ++group.kinds[p.analysis->findings().check(p.finding)];
    group.stale = group.stale || p.stale;
  }
  static std::string Marked(bool stale) { return stale ? std::string(kFromLastSave) : std::string(); }
  std::string Source(bool stale) const { return stale ? "velmora explore, last save" : "velmora explore"; }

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
  std::optional<std::uint32_t> CurrentAt(std::string_view check, std::uint32_t line, std::uint32_t field) const {
    return current_.findings().FindAt(kMoveTablePath, check, line, field);
  }

  // The findings of playing: each under the cause it has now, or a cause of
  // its own; the causes of their own, in order.
  std::vector<Placed> PlayedCauses() {
    std::vector<Placed> causes;
    const Diagnostics& found = explored_->findings();
    for (std::uint32_t i = 0; i < explored_->size(); ++i) {
      if (!FoundByPlaying(found.check(i))) continue;
      const std::optional<std::uint32_t> line = LineNow(found.line(i));
      if (!line) continue;
      const Placed p{explored_, i, *line, stale_};
      const std::uint32_t c = explored_->cause(i);
      if (c == Causes::kNone) {
        causes.push_back(p);
      } else if (FoundByPlaying(found.check(c))) {
        Add(played_groups_[c], p);
      } else if (const std::optional<std::uint32_t> c_line = LineNow(found.line(c))) {
        // A slip of the files is the current text's: what follows from it goes under it while it is there.
        if (const auto now = CurrentAt(found.check(c), *c_line, found.field(c))) Add(groups_[*now], p);
      }
    }
    return causes;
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

  // The choices that show a finding, each where it is taken.
  void Steps(const Placed& p, json& related) const {
    const Diagnostics& found = p.analysis->findings();
    const MoveTable& table = p.analysis->table();
    int k = 0;
    for (const ChoiceTree::Step& step : found.steps(p.finding)) {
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
    const Diagnostics& found = p.analysis->findings();
    const std::uint32_t i = p.finding;
    const std::string_view file = found.file(i);
    if (TextOf(file) == nullptr) return;
    const Diagnostic d = found.Get(i);
    std::string message = d.text;
    if (!d.repro.empty()) message += "\nto see it: " + d.repro;
    if (!group.following.empty()) {
      const std::size_t n = group.following.size();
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
    Steps(p, related);
    for (std::size_t k = 0; k < group.following.size() && k < kListedConsequences; ++k) {
      const Placed& f = group.following[k];
      const Diagnostics& of = f.analysis->findings();
      if (TextOf(of.file(f.finding)) == nullptr) continue;
      const Diagnostic c = of.Get(f.finding);
      std::string text = c.text + " [" + std::string(c.check) + "]";
      if (!c.repro.empty()) text += "; to see it: " + c.repro;
      related.push_back({{"location", Location(c.file, f.line, c.field)}, {"message", text + Marked(f.stale)}});
    }
    if (group.following.size() > kListedConsequences) {
      related.push_back({{"location", Location(file, p.line, d.field)},
                         {"message", "and " + Grouped(group.following.size() - kListedConsequences) +
                                         " more (velmora-check --verbose lists them)"}});
    }
    json diagnostic = {{"range", RangeOfPlace(file, p.line, d.field)},
                       {"severity", SeverityCode(d.severity)},
                       {"code", d.check},
                       {"source", FoundByPlaying(d.check) ? Source(p.stale) : std::string("velmora")},
                       {"message", message}};
    if (!related.empty()) diagnostic["relatedInformation"] = std::move(related);
    Unchecked(p, diagnostic);
    if (p.analysis == &current_) out_.of_finding.emplace(i, diagnostic);
    out_.by_uri[UriOf(file)].push_back(std::move(diagnostic));
  }

  // A detail id that leads outside the detail folder is one the server does
  // not open: whether the reader can show it is velmora-check's to say.
  void Unchecked(const Placed& p, json& diagnostic) const {
    const Diagnostics& found = p.analysis->findings();
    if (found.check(p.finding) != "missing-detail" || found.file(p.finding) != kMoveTablePath) return;
    const std::string_view id = p.analysis->value(p.finding);
    if (InsideDetailFolder(id)) return;
    diagnostic["severity"] = SeverityCode(Severity::kWarning);
    diagnostic["code"] = "unchecked-detail";
    diagnostic["message"] = "the detail id '" + DisplayText(id) +
                            "' names a file outside the story's detail folder, which the server does not open: "
                            "whether the reader can show it is not checked here (velmora-check reads it)";
  }

  const Analysis& current_;
  const Analysis* explored_;
  const bool stale_;
  const DiagnosticPlaces& places_;
  std::map<std::uint32_t, Group> groups_;         // by cause in the current analysis
  std::map<std::uint32_t, Group> played_groups_;  // by cause in the explored one
  StoryDiagnostics out_;
};

}  // namespace

StoryDiagnostics DiagnosticsOf(const Analysis& current, const Analysis* explored, bool stale,
                               const DiagnosticPlaces& places) {
  return Builder(current, explored, stale, places).Run();
}

}  // namespace velmora::lsp
