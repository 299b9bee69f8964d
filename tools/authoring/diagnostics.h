#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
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

// One finding: a file, a line from 1 and a field from 1 of it. Line 0
// stands for the whole file and field 0 for the whole line.
struct Diagnostic {
  std::string_view file;  // the path as the reader names it
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  Severity severity = Severity::kNote;
  std::string_view check;
  std::string_view text;     // UTF-8, held by the Diagnostics it comes from
  std::string repro;         // a shell line that shows the finding in velmora-play, or empty
  std::vector<int> choices;  // the positions (from 0) the reproduction takes, when there is one
  // A claim about the states explored only, when the exploration stopped
  // before it had seen them all.
  bool incomplete = false;
  std::uint32_t end_line = 0;  // the record shown when the reproduction ends, from 1; 0 for none
  std::vector<RelatedPlace> related;
};

class ChoiceTree;

// Where a finding can be seen: a state of an exploration, and one more
// position to take there (or none).
struct Reproduction {
  const ChoiceTree* tree = nullptr;
  std::uint32_t node = 0;
  int extra = -1;
  std::uint32_t end_line = 0;  // the move table's line shown at the end, from 1; 0 for none
};

// One figure of a run's summary: a count, or, with `flag`, whether
// something happened.
struct SummaryFigure {
  SummaryFigure(std::string_view figure_key, std::size_t figure_count) : key(figure_key), count(figure_count) {}
  static SummaryFigure Flag(std::string_view key, bool flag) {
    SummaryFigure figure(key, 0);
    figure.flag = flag;
    return figure;
  }
  // A list of names, such as move ids, UTF-8.
  static SummaryFigure List(std::string_view key, std::vector<std::string> names) {
    SummaryFigure figure(key, names.size());
    figure.names = std::move(names);
    figure.is_list = true;
    return figure;
  }

  std::string_view key;
  std::size_t count;
  std::optional<bool> flag;
  std::vector<std::string> names;
  bool is_list = false;
};

// The findings of one run, printed sorted by file, line and field. A story
// with a fault on every line has millions of findings, mostly sharing a few
// texts, so each finding is kept compact and names its text by number.
class Diagnostics {
 public:
  using TextId = std::uint32_t;

  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           std::string text, Reproduction repro = {}, bool incomplete = false);
  // A finding whose text was kept with KeepText.
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           TextId text);
  // A text that many findings can share; it lives as long as this object.
  TextId KeepText(std::string text);
  // Another place the finding added last is about.
  void Relate(RelatedPlace place);

  // A file name that lives as long as this object.
  std::string_view Keep(std::string file);
  // Keeps the tree that findings' reproductions point into.
  void Keep(std::shared_ptr<const ChoiceTree> tree);
  // The command that replays a reproduction: "velmora-play" unless set.
  void SetPlayer(std::string player) { player_ = std::move(player); }

  // Moves every finding of `other` after this one's, in their order.
  void Append(Diagnostics&& other);

  void Sort();
  std::size_t size() const { return findings_.size(); }
  // Every finding in full; built on the first call after a change.
  const std::vector<Diagnostic>& all() const;
  std::size_t count(Severity severity) const;
  bool has_errors() const { return count(Severity::kError) > 0; }

  // The longest reproduction a plain listing prints in full.
  static constexpr std::size_t kShownChoices = 40;

 private:
  static constexpr TextId kNoText = 0;  // texts_[0] is empty

  struct Finding {
    std::string_view file;
    std::string_view check;
    std::uint32_t line;
    std::uint32_t field;
    TextId text;
    Severity severity;
    bool incomplete = false;
    Reproduction repro;
    std::uint32_t related = kNoRelated;  // the first of its places in related_, which follow each other
    std::uint32_t related_count = 0;
  };
  static constexpr std::uint32_t kNoRelated = 0xFFFFFFFF;
  std::vector<int> Choices(const Reproduction& repro) const;
  std::string ReproText(const Reproduction& repro) const;

  std::vector<Finding> findings_;
  std::deque<std::string> texts_{std::string()};           // stays in place as it grows: findings view it
  std::vector<std::unique_ptr<const std::string>> files_;  // stable addresses when moved
  std::vector<std::shared_ptr<const ChoiceTree>> trees_;
  std::vector<RelatedPlace> related_;
  std::string player_ = "velmora-play";
  mutable std::vector<Diagnostic> all_;
  mutable bool all_built_ = false;
};

std::string_view SeverityName(Severity severity);

// The shell line that replays `choices` (positions from 0) in the player.
std::string ReproLine(std::string_view player, std::string_view folder, const std::vector<int>& choices);

}  // namespace velmora
