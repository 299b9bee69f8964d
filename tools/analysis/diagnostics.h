#pragma once

#include "tools/analysis/choice_tree.h"

#include <algorithm>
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

enum class Severity : std::uint8_t { kNote, kWarning, kError };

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
struct Diagnostic {
  std::string_view file;  // the path as the reader names it
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  Severity severity = Severity::kNote;
  std::string_view check;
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
class Diagnostics {
 public:
  using TextId = std::uint32_t;
  // Where a pattern's text takes its next part.
  static constexpr char kHole = '\x01';

  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           std::string_view text, Reproduction repro = {}, bool incomplete = false);
  // A finding whose text was kept with KeepText.
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           TextId text);
  // A finding whose text is the pattern kept with KeepText, each kHole in it
  // filled with the next of `parts`.
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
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
  void Reword(std::size_t i, std::initializer_list<std::string_view> parts);
  // A place where the cause of the finding added last may be, after those given before.
  void AddLead(const Lead& lead);
  // When the finding added last holds, if not always.
  void When(const Condition& condition);
  // The line (from 1) an editor has the finding added last on, which is not its own: off the
  // move table, where an LF without CR came before.
  void OnEditorLine(std::uint32_t line);

  // A file name that lives as long as this object.
  std::string_view Keep(std::string file);
  // Keeps the tree that findings' reproductions point into.
  void Keep(std::shared_ptr<const ChoiceTree> tree);
  // The command that replays a reproduction: "velmora-play" unless set.
  void SetPlayer(std::string player) { player_ = std::move(player); }

  // Moves every finding of `other` after this one's, in their order.
  void Append(Diagnostics&& other);

  void Sort();
  // Makes finding `i` an error: it is the cause of one.
  void MakeError(std::size_t i) { findings_[i].severity = Severity::kError; }
  std::size_t size() const { return findings_.size(); }
  // Lets go of the findings `kept` says no to, the others kept in order.
  void Keep(const std::vector<bool>& kept);
  // Of findings sorted, the first of `check` at `line` of `file`, and at
  // `field` unless it is 0; found by halving, so nothing is built for it.
  std::optional<std::uint32_t> FindAt(std::string_view file, std::string_view check, std::uint32_t line,
                                      std::uint32_t field = 0) const;

  // Finding `i`, from 0, in parts, without putting its text together.
  std::string_view file(std::size_t i) const { return files_[findings_[i].file]; }
  std::uint32_t line(std::size_t i) const { return findings_[i].line; }
  std::uint32_t field(std::size_t i) const { return findings_[i].field; }
  Severity severity(std::size_t i) const { return findings_[i].severity; }
  std::string_view check(std::size_t i) const { return checks_[findings_[i].check]; }
  // Whether some finding may be of `check`: false when none ever was.
  bool MayHave(std::string_view check) const {
    return std::find(checks_.begin(), checks_.end(), check) != checks_.end();
  }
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
  // The choices its reproduction takes from where it starts (the state of
  // from(), or start-up), each with the record it is taken on.
  std::vector<ChoiceTree::Step> steps(std::size_t i) const;
  // The record its reproduction starts in, from 1, when it starts in a state
  // of its own rather than at start-up; else 0.
  std::uint32_t start_line(std::size_t i) const;
  // Finding `i` in full.
  Diagnostic Get(std::size_t i) const;
  // Every finding in full, built on the first call after a change: for a
  // story the size of an editor's, not for a flood.
  const std::vector<Diagnostic>& all() const;
  std::size_t count(Severity severity) const;
  bool has_errors() const { return count(Severity::kError) > 0; }

  // The longest reproduction a plain listing prints in full.
  static constexpr std::size_t kShownChoices = 40;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint64_t kNoParts = ~std::uint64_t{0};
  static constexpr TextId kNoText = 0;  // texts_[0] is empty
  static constexpr TextId kWhole = 1;   // texts_[1] is one hole: a text of its own

  struct Finding {
    std::uint32_t line;
    std::uint32_t field;
    std::uint32_t file;   // in files_
    TextId text;          // the text, or the pattern `parts` fill
    std::uint64_t parts;  // where its parts are in the text store, or kNoParts
    std::uint32_t extra;  // in extras_, or kNone
    std::uint16_t check;  // in checks_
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
  };
  struct Related {
    std::uint32_t file;
    std::uint32_t line;
    std::uint32_t field;
    std::uint64_t text;  // in the text store
  };

  std::uint32_t FileNumber(std::string_view file);
  std::uint16_t CheckNumber(std::string_view check);
  // Keeps `parts`, each with its length, in the text store; returns where.
  std::uint64_t Store(std::initializer_list<std::string_view> parts);
  std::string Text(TextId pattern, std::uint64_t parts) const;
  Extra& ExtraOf(Finding& f);
  std::vector<int> Choices(const Reproduction& repro) const;
  // The positions a reproduction takes after its start.
  std::vector<int> ChoicesFromStart(const Reproduction& repro) const;
  std::string ReproText(const Reproduction& repro) const;

  // A deque, so that neither growing nor taking in a part's findings ever
  // holds two copies of them.
  std::deque<Finding> findings_;
  std::deque<std::string> texts_{std::string(), std::string(1, kHole)};
  // The parts of findings' texts, in blocks that are filled and never moved:
  // a reference is a block's number and an offset in it.
  std::vector<std::string> store_;
  std::vector<std::string_view> files_;
  std::vector<std::unique_ptr<const std::string>> kept_files_;  // stable addresses when moved
  std::vector<std::string_view> checks_;
  std::vector<Extra> extras_;
  std::vector<Related> related_;
  std::vector<Lead> leads_;
  std::vector<Condition> conditions_;
  std::vector<std::shared_ptr<const ChoiceTree>> trees_;
  std::string player_ = "velmora-play";
  mutable std::vector<Diagnostic> all_;
  mutable bool all_built_ = false;
};

std::string_view SeverityName(Severity severity);

// The command line that replays `choices` (positions from 0) in the player,
// from start-up or from `start`, in the form this platform's shell reads.
std::string ReproLine(std::string_view player, std::string_view folder, const std::vector<int>& choices,
                      const StartState* start = nullptr);

}  // namespace velmora
