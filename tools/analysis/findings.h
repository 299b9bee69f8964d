#pragma once

#include "tools/analysis/checks.h"
#include "tools/analysis/choice_tree.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Another place a finding is about, such as the other record of an id.
struct RelatedPlace {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  std::string text;  // what the place is, UTF-8
};

// A place on the move table where the cause of a finding may be, as a line
// and a field from 1: a choice that fails, an entry the reader never reads.
struct Lead {
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  bool operator==(const Lead&) const = default;
};

// An event's state, as a finding that holds only in some states says it.
struct EventState {
  std::string key;  // the event key's bytes
  bool ended = false;
};

// When a finding holds: in the states where every event of `events` is as
// it says, or, when no such events tell them apart, in `held` of the
// `shown` states of its move.
struct Condition {
  std::vector<EventState> events;
  std::uint32_t held = 0;
  std::uint32_t shown = 0;
};

// One finding in full: a file, a line from 1 and a field from 1 of it. Line
// 0 stands for the whole file and field 0 for the whole line.
struct Finding {
  std::string_view file;  // the path as the reader names it
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  Severity severity = Severity::kNote;
  Check check = Check::kMissingTable;
  std::string text;          // UTF-8
  std::string repro;         // the shortest shell line that shows the finding in velmora-play, or empty
  std::vector<int> choices;  // the positions (from 0) from start-up to the finding, when it has a reproduction
  // A claim about the states explored only, when the exploration stopped
  // before it had seen them all.
  bool incomplete = false;
  std::uint32_t end_line = 0;  // the record shown when the reproduction ends, from 1; 0 for none
  std::vector<RelatedPlace> related;
  // When `repro` starts in a state of its own (--from) rather than at
  // start-up: that state, the positions taken from it, and the line that
  // plays every choice from start-up instead.
  std::optional<StartState> from;
  std::vector<int> from_choices;
  std::string repro_from_start_up;
  std::optional<Condition> condition;  // for a finding that holds only in some states
};

// Where a finding can be seen: a state of an exploration, and one more
// position to take there (or none); the shortest replay starts in state
// `from` on the way there, one the tree keeps a start for, or at start-up.
struct Reproduction {
  const ChoiceTree* tree = nullptr;
  std::uint32_t node = 0;
  int extra = -1;
  std::uint32_t end_line = 0;  // the move table's line shown at the end, from 1; 0 for none
  std::uint32_t from = ChoiceTree::kStart;
};

// The findings of one run, printed sorted by file, line and field. A story
// with a fault on every record has tens of millions of findings, mostly of a
// few kinds, so each is kept in a few bytes: its file and check by number, and
// its text as a shared pattern with the bytes that differ (a move id, say),
// put together only when the finding is written.
class Findings {
 public:
  using TextId = std::uint32_t;
  // Where a pattern's text takes its next part.
  static constexpr char kPartMark = '\x01';

  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check,
           std::string_view text, Reproduction repro = {}, bool incomplete = false);
  // A finding whose text was kept with KeepText.
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check, TextId text);
  // A finding whose text is the pattern kept with KeepText, each kPartMark in it
  // filled with the next of `parts`.
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check,
           TextId pattern, std::initializer_list<std::string_view> parts);
  // A text or pattern that many findings can share.
  TextId KeepText(std::string text);
  // Another place the finding added last is about.
  void Relate(const RelatedPlace& place);
  // The bytes the finding added last suggests in place of its field's: the id
  // or code a "did you mean" names.
  void Suggest(std::string_view bytes);
  // The same for finding `i`, which has none of each yet; and its text's
  // parts replaced by `parts`.
  void Suggest(std::size_t i, std::string_view bytes);
  void Relate(std::size_t i, const RelatedPlace& place);
  void Concern(std::size_t i, std::uint32_t line);
  void Reword(std::size_t i, std::initializer_list<std::string_view> parts);
  // A place where the cause of the finding added last may be, after those given before.
  void AddLead(const Lead& lead);
  // When the finding added last holds, if not always.
  void When(const Condition& condition);
  // The line (from 1) an editor has the finding added last on, which is not its own: off the
  // move table, where an LF without CR came before.
  void OnEditorLine(std::uint32_t line);
  // A record of the move table (its line, from 1) the finding added last is
  // about, after those given before: the record of the id a "did you mean"
  // names, the last record of an id that has several, the records entries
  // past the tenth lead to.
  void Concern(std::uint32_t line);
  // The first field the reader reads otherwise than written on the line of
  // the finding added last, which is about the whole line: where an LF
  // without CR stands.
  void SlipAt(std::uint32_t field);
  // The records an LF without CR runs into the line of the finding added
  // last, each as an editor shows it: views into the move table's bytes.
  void Merge(const std::vector<std::string_view>& records);

  // A file name that lives as long as this object.
  std::string_view KeepFileName(std::string file);
  // Keeps the tree that findings' reproductions point into.
  void KeepTree(std::shared_ptr<const ChoiceTree> tree);
  // The command that replays a reproduction: "velmora-play" unless set.
  void SetPlayer(std::string player) { player_ = std::move(player); }

  // Moves every finding of `other` after this one's, in their order.
  void Append(Findings&& other);

  void Sort();
  // Gives finding `i` another severity: an error, when it is the cause of one.
  void Grade(std::size_t i, Severity severity) { findings_[i].severity = severity; }
  std::size_t size() const { return findings_.size(); }
  // Lets go of the findings `kept` says no to, the others kept in order.
  void Retain(const std::vector<bool>& kept);
  // Of findings sorted, the first of `check` at `line` of `file`, and at
  // `field` unless it is 0; found by halving, so nothing is built for it.
  std::optional<std::uint32_t> FindAt(std::string_view file, Check check, std::uint32_t line,
                                      std::uint32_t field = 0) const;

  // Finding `i`, from 0, in parts, without putting its text together.
  std::string_view file(std::size_t i) const { return files_[findings_[i].file]; }
  std::uint32_t line(std::size_t i) const { return findings_[i].line; }
  std::uint32_t field(std::size_t i) const { return findings_[i].field; }
  Severity severity(std::size_t i) const { return findings_[i].severity; }
  Check check(std::size_t i) const { return findings_[i].check; }
  // Whether some finding may be of `check`: false when none ever was.
  bool MayHave(Check check) const { return checks_.test(static_cast<std::size_t>(check)); }
  std::uint32_t end_line(std::size_t i) const;
  bool has_repro(std::size_t i) const;
  bool incomplete(std::size_t i) const { return findings_[i].incomplete; }
  std::size_t related_count(std::size_t i) const;
  // What finding `i` suggests in place of its field's bytes, or nothing.
  std::optional<std::string> suggestion(std::size_t i) const;
  // The places its cause may be at, nearest first.
  std::span<const Lead> leads(std::size_t i) const;
  std::optional<Condition> condition(std::size_t i) const;
  // The editor's line of finding `i`, when OnEditorLine gave it; else 0.
  std::uint32_t editor_line(std::size_t i) const;
  // The records finding `i` is about, as Concern gave them; the field its
  // line is first misread at, or 0; the records an LF ran into its line.
  std::span<const std::uint32_t> records(std::size_t i) const;
  std::uint32_t slip_field(std::size_t i) const;
  std::span<const std::string_view> merged(std::size_t i) const;
  // The choices its reproduction takes from where it starts (the state of
  // from(), or start-up), each with the record it is taken on.
  std::vector<ChoiceTree::Step> steps(std::size_t i) const;
  // The record its reproduction starts in, from 1, when it starts in a state
  // of its own rather than at start-up; else 0.
  std::uint32_t start_line(std::size_t i) const;
  // Finding `i` in full.
  Finding Get(std::size_t i) const;
  // Every finding in full, built on the first call after a change: for a
  // story the size of an editor's, not for a flood.
  const std::vector<Finding>& all() const;
  std::size_t count(Severity severity) const;
  bool has_errors() const { return count(Severity::kError) > 0; }

  // The longest reproduction a plain listing prints in full.
  static constexpr std::size_t kShownChoices = 40;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint64_t kNoParts = ~std::uint64_t{0};
  static constexpr TextId kNoText = 0;  // texts_[0] is empty
  static constexpr TextId kWhole = 1;   // texts_[1] is one hole: a text of its own

  struct Stored {
    std::uint32_t line;
    std::uint32_t field;
    std::uint32_t file;   // in files_
    TextId text;          // the text, or the pattern `parts` fill
    std::uint64_t parts;  // where its parts are in the text store, or kNoParts
    std::uint32_t extra;  // in extras_, or kNone
    Check check;
    Severity severity;
    bool incomplete;
  };
  // What few findings have: a reproduction, other places.
  struct Extra {
    Reproduction repro;
    std::uint32_t related = 0;  // the first of its places in related_, which follow each other
    std::uint32_t related_count = 0;
    std::uint64_t suggestion = kNoParts;  // in the text store
    std::uint32_t leads = 0;              // the first of its leads in leads_, which follow each other
    std::uint32_t lead_count = 0;
    std::uint32_t condition = kNone;  // in conditions_
    std::uint32_t editor_line = 0;
    std::uint32_t records = 0;  // the first of its records in records_, which follow each other
    std::uint32_t record_count = 0;
    std::uint32_t slip_field = 0;
    std::uint32_t merged = 0;  // the first of its merged records in merged_, which follow each other
    std::uint32_t merged_count = 0;
  };
  struct Related {
    std::uint32_t file;
    std::uint32_t line;
    std::uint32_t field;
    std::uint64_t text;  // in the text store
  };

  std::uint32_t FileNumber(std::string_view file);
  // Keeps `parts`, each with its length, in the text store; returns where.
  std::uint64_t Store(std::initializer_list<std::string_view> parts);
  std::string Text(TextId pattern, std::uint64_t parts) const;
  Extra& ExtraOf(Stored& f);
  std::vector<int> Choices(const Reproduction& repro) const;
  // The positions a reproduction takes after its start.
  std::vector<int> ChoicesFromStart(const Reproduction& repro) const;
  std::string ReproText(const Reproduction& repro) const;

  // A deque, so that neither growing nor taking in a part's findings ever
  // holds two copies of them.
  std::deque<Stored> findings_;
  std::deque<std::string> texts_{std::string(), std::string(1, kPartMark)};
  // The parts of findings' texts, in blocks that are filled and never moved:
  // a reference is a block's number and an offset in it.
  std::vector<std::string> store_;
  std::vector<std::string_view> files_;
  std::vector<std::unique_ptr<const std::string>> kept_files_;  // stable addresses when moved
  std::bitset<kCheckCount> checks_;                             // the checks some finding ever had
  std::vector<Extra> extras_;
  std::vector<Related> related_;
  std::vector<Lead> leads_;
  std::vector<std::uint32_t> records_;
  std::vector<std::string_view> merged_;
  std::vector<Condition> conditions_;
  std::vector<std::shared_ptr<const ChoiceTree>> trees_;
  std::string player_ = "velmora-play";
  mutable std::vector<Finding> all_;
  mutable bool all_built_ = false;
};

std::string_view SeverityName(Severity severity);

// The command line that replays `choices` (positions from 0) in the player,
// from start-up or from `start`, in the form this platform's shell reads.
std::string ReproLine(std::string_view player, std::string_view folder, const std::vector<int>& choices,
                      const StartState* start = nullptr);

}  // namespace velmora
