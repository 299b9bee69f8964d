/*
 * Collects findings in a compact form and expands them only when they are read. Adding a finding
 * puts its text in texts_ and keeps the number, and Relate ties further places to the finding
 * added last. all() turns the compact findings into full ones, with choices and shell line, and
 * reuses that list until a change clears all_built_. Append merges two collections by shifting the
 * numbers of the one moved in.
 */
#include "tools/authoring/diagnostics.h"

#include "tools/authoring/choice_tree.h"

#include <cctype>

#include <algorithm>
#include <ostream>

namespace velmora {

namespace {

// An empty string comes out as '' so that it still counts as an argument. A quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(std::string_view s) {
  bool plain = !s.empty();
  for (const char c : s)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string_view("/._-+").find(c) != std::string_view::npos);
  if (plain) return std::string(s);
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// Positions count from 0 but the player is fed numbers from 1, so {0, 2} becomes printf '1\n3\n'.
// Without choices the input is /dev/null, which ends at once instead of waiting for the terminal.
std::string ReproLine(std::string_view player, std::string_view folder, const std::vector<int>& choices) {
  const std::string play = ShellQuoted(player) + " -C " + ShellQuoted(folder);
  if (choices.empty()) return play + " </dev/null";
  std::string line = "printf '";
  for (const int c : choices) line += std::to_string(c + 1) + "\\n";
  return line + "' | " + play;
}

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kNote:
      return "note";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      return "error";
  }
  return "note";
}

void Diagnostics::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity,
                      std::string_view check, std::string text, Reproduction repro, bool incomplete) {
  // The views of file and check are stored as given, so their characters must outlive this object;
  // Keep returns a file name that does.
  findings_.push_back(Finding{file, check, line, field, KeepText(std::move(text)), severity, incomplete, repro});
  all_built_ = false;
}

void Diagnostics::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity,
                      std::string_view check, TextId text) {
  findings_.push_back(Finding{file, check, line, field, text, severity, false, {}});
  all_built_ = false;
}

void Diagnostics::Keep(std::shared_ptr<const ChoiceTree> tree) { trees_.push_back(std::move(tree)); }

void Diagnostics::Relate(RelatedPlace place) {
  // Needs at least one finding, as back() of an empty vector is undefined.
  Finding& last = findings_.back();
  // A finding's places follow each other; a place for an earlier finding
  // would have to be added before the next finding.
  if (last.related == kNoRelated) last.related = static_cast<std::uint32_t>(related_.size());
  related_.push_back(std::move(place));
  ++last.related_count;
  all_built_ = false;
}

std::vector<int> Diagnostics::Choices(const Reproduction& repro) const {
  if (repro.tree == nullptr) return {};
  std::vector<int> choices = repro.tree->PathTo(repro.node);
  if (repro.extra >= 0) choices.push_back(repro.extra);
  return choices;
}

std::string Diagnostics::ReproText(const Reproduction& repro) const {
  return repro.tree == nullptr ? std::string() : ReproLine(player_, repro.tree->folder(), Choices(repro));
}

Diagnostics::TextId Diagnostics::KeepText(std::string text) {
  texts_.push_back(std::move(text));
  return static_cast<TextId>(texts_.size() - 1);
}

std::string_view Diagnostics::Keep(std::string file) {
  return *files_.emplace_back(std::make_unique<const std::string>(std::move(file)));
}

void Diagnostics::Append(Diagnostics&& other) {
  // Text 0 is the shared empty text; the others move up by this object's count.
  const auto offset = static_cast<TextId>(texts_.size() - 1);
  texts_.insert(texts_.end(), std::make_move_iterator(other.texts_.begin() + 1),
                std::make_move_iterator(other.texts_.end()));
  // With two texts besides the empty one here, offset is 2 and the other's text 1 becomes 3.
  const auto shift = [offset](TextId id) { return id == kNoText ? kNoText : id + offset; };
  findings_.reserve(findings_.size() + other.findings_.size());
  // Taken before related_ grows below, since the moved places start at this index.
  const auto related_offset = static_cast<std::uint32_t>(related_.size());
  for (Finding f : other.findings_) {
    f.text = shift(f.text);
    if (f.related != kNoRelated) f.related += related_offset;
    findings_.push_back(f);
  }
  related_.insert(related_.end(), std::make_move_iterator(other.related_.begin()),
                  std::make_move_iterator(other.related_.end()));
  // Only the pointers move, so the file views in the copied findings still point at the same
  // strings.
  files_.insert(files_.end(), std::make_move_iterator(other.files_.begin()),
                std::make_move_iterator(other.files_.end()));
  trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end());
  other = Diagnostics();
  all_built_ = false;
}

// Findings at the same place keep the order they were added in. Relate goes by the last position,
// so a finding's places must be added before sorting.
void Diagnostics::Sort() {
  const auto before = [](const Finding& a, const Finding& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.field < b.field;
  };
  // Findings mostly come in line order already.
  if (std::is_sorted(findings_.begin(), findings_.end(), before)) return;
  std::stable_sort(findings_.begin(), findings_.end(), before);
  all_built_ = false;
}

const std::vector<Diagnostic>& Diagnostics::all() const {
  if (!all_built_) {
    // Rebuilt in place, so references into the earlier list end here.
    all_.clear();
    all_.reserve(findings_.size());
    for (const Finding& f : findings_) {
      Diagnostic d{
          f.file,           f.line,       f.field,          f.severity, f.check, texts_[f.text], ReproText(f.repro),
          Choices(f.repro), f.incomplete, f.repro.end_line, {}};
      for (std::uint32_t k = 0; k < f.related_count; ++k) d.related.push_back(related_[f.related + k]);
      all_.push_back(std::move(d));
    }
    all_built_ = true;
  }
  return all_;
}

std::size_t Diagnostics::count(Severity severity) const {
  return static_cast<std::size_t>(std::count_if(findings_.begin(), findings_.end(),
                                                [severity](const Finding& f) { return f.severity == severity; }));
}

}  // namespace velmora
