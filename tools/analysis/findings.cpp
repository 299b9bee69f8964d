/*
 * Collects findings compactly and builds their full form on request. A Stored record holds
 * numbers: a file, a text pattern, a reference to packed parts and, when needed, an Extra with
 * indexes into side lists. Add makes the record, the methods that follow attach details to the
 * last finding or to a given one, and Get or all() turns it back into text, choices and
 * reproduction lines. Append joins two collections by shifting every such index. FindAt needs the
 * order that Sort makes, and Sort and Retain change the positions by which findings are addressed.
 */
#include "tools/analysis/findings.h"

#include "tools/analysis/choice_tree.h"
#include "tools/cli/shell_line.h"

#include <algorithm>
#include <ostream>

namespace velmora {

// Choices count from 0 inside the tools and from 1 on the command line, so {0, 2} is passed on as
// 1 and 3. With `start`, the options for that state go before the choices.
std::string ReproLine(std::string_view player, std::string_view folder, const std::vector<int>& choices,
                      const StartState* start) {
  const std::string play =
      ShellPath(player) + " -C " + ShellPath(folder) + (start ? PlayStartOptions(*start) : std::string());
  std::vector<int> positions;
  positions.reserve(choices.size());
  for (const int c : choices) positions.push_back(c + 1);
  return WithChoices(play, positions);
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
  // Reached only by a value outside the enumeration.
  return "note";
}

namespace {

// The text store's blocks: big enough that a flood needs few, small enough
// that a story with a handful of findings does not notice them.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLastBlock = std::size_t{1} << 20;

// 300 becomes two bytes: 0xAC (its low seven bits, 0x2C, with the high bit set), then 0x02.
void PutLength(std::string& to, std::size_t n) {
  // Seven bits a byte, the low ones first; a high bit says more follow.
  for (; n >= 0x80; n >>= 7) to.push_back(static_cast<char>(0x80 | (n & 0x7F)));
  to.push_back(static_cast<char>(n));
}

// Reads what PutLength wrote and leaves `at` on the byte after it: 0xAC, 0x02 gives 0x2C + (2 <<
// 7) = 300. The cast to unsigned char keeps bytes from 0x80 up from turning negative.
std::size_t TakeLength(const std::string& from, std::size_t& at) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(from[at++]);
    n |= std::size_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return n;
  }
}

}  // namespace

// Only the last eight names are searched, so a name that comes back later may get a second number.
// Equal numbers mean the same file, but different numbers do not prove different files; Sort and
// FindAt therefore compare names.
std::uint32_t Findings::FileNumber(std::string_view file) {
  // Findings come in runs of one file, and few files have many.
  for (std::size_t k = files_.size(); k-- > 0 && k + 8 >= files_.size();) {
    if (files_[k] == file) return static_cast<std::uint32_t>(k);
  }
  files_.push_back(file);
  return static_cast<std::uint32_t>(files_.size() - 1);
}

// Packs the number of parts, then each part's length and bytes, in one block, so Text never has to
// cross from one block to the next. Blocks are only appended to, which keeps earlier references
// good.
std::uint64_t Findings::Store(std::initializer_list<std::string_view> parts) {
  // Ten bytes hold any 64-bit length at seven bits a byte; one length is for the count of parts
  // and one for each part.
  std::size_t need = 10;
  for (const std::string_view part : parts) need += part.size() + 10;
  // A reference holds an offset of 32 bits: a block past that (one text of
  // gigabytes) takes nothing more.
  if (store_.empty() || store_.back().capacity() - store_.back().size() < need ||
      store_.back().size() > 0xFFFFFFFFu - need) {
    // Blocks grow to kLastBlock; a larger text has a block of its own.
    const std::size_t grown = store_.empty() ? kFirstBlock : std::min(kLastBlock, 2 * store_.back().capacity());
    store_.emplace_back().reserve(std::max(grown, need));
  }
  std::string& block = store_.back();
  // The block's number goes in the high 32 bits and the offset in the low ones: offset 100 in the
  // third block is (2 << 32) | 100. It must be taken before the block grows below.
  const std::uint64_t at = (std::uint64_t{store_.size() - 1} << 32) | block.size();
  PutLength(block, parts.size());
  for (const std::string_view part : parts) {
    PutLength(block, part.size());
    block.append(part);
  }
  return at;
}

// Puts the stored parts in place of the marks, in order: a pattern with two marks, "entry # of #"
// if # were the mark, and parts "3" and "10" give "entry 3 of 10". Without parts the pattern is
// returned as it stands, marks included.
std::string Findings::Text(TextId pattern, std::uint64_t parts) const {
  const std::string& shape = texts_[pattern];
  if (parts == kNoParts) return shape;
  const std::string& block = store_[parts >> 32];
  auto at = static_cast<std::size_t>(parts & 0xFFFFFFFF);
  std::size_t left = TakeLength(block, at);
  std::string text;
  for (const char c : shape) {
    if (c != kPartMark) {
      text.push_back(c);
      continue;
    }
    // A mark beyond the last part adds nothing to the text.
    if (left == 0) continue;
    const std::size_t n = TakeLength(block, at);
    text.append(block, at, n);
    at += n;
    --left;
  }
  return text;
}

// Gives a finding its Extra the first time a detail needs one, so plain findings cost no such
// record. The reference points into extras_, so use it before another finding is given an Extra.
Findings::Extra& Findings::ExtraOf(Stored& f) {
  if (f.extra == kNone) {
    f.extra = static_cast<std::uint32_t>(extras_.size());
    extras_.emplace_back();
  }
  return extras_[f.extra];
}

void Findings::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check,
                   std::string_view text, Reproduction repro, bool incomplete) {
  // A text of its own is kept as the single part of the shared pattern kWhole, so it needs no
  // entry in texts_.
  Add(file, line, field, severity, check, kWhole, {text});
  findings_.back().incomplete = incomplete;
  if (repro.tree != nullptr || repro.end_line != 0) ExtraOf(findings_.back()).repro = repro;
}

// The other two overloads end here, so this is the one place where a finding is pushed, its check
// marked as present and the built list declared stale.
void Findings::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check,
                   TextId text) {
  findings_.push_back(Stored{line, field, FileNumber(file), text, kNoParts, kNone, check, severity, false});
  checks_.set(static_cast<std::size_t>(check));
  all_built_ = false;
}

void Findings::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, Check check,
                   TextId pattern, std::initializer_list<std::string_view> parts) {
  Add(file, line, field, severity, check, pattern);
  // The call above has just pushed the finding, so back() is the one these parts belong to.
  findings_.back().parts = Store(parts);
}

// Reproductions are turned into choices and steps only when asked for, so a share of the tree is
// held as long as the findings are.
void Findings::KeepTree(std::shared_ptr<const ChoiceTree> tree) { trees_.push_back(std::move(tree)); }

// Like the other methods that take no index, it works on the last finding added, so there must be
// one.
void Findings::Relate(const RelatedPlace& place) { Relate(findings_.size() - 1, place); }

void Findings::Suggest(std::size_t i, std::string_view bytes) {
  ExtraOf(findings_[i]).suggestion = Store({bytes});
  all_built_ = false;
}

// Changes only the parts; the pattern stays, so they must fit its marks in number and order. The
// old parts remain in the store, unreferenced.
void Findings::Reword(std::size_t i, std::initializer_list<std::string_view> parts) {
  findings_[i].parts = Store(parts);
  all_built_ = false;
}

// A finding keeps only the index of its first place and a count. If A got place 5, B place 6 and A
// then place 7, A's count of 2 would cover 5 and 6 and take in B's place.
void Findings::Relate(std::size_t i, const RelatedPlace& place) {
  Extra& extra = ExtraOf(findings_[i]);
  // A finding's places follow each other: each finding is given all of its
  // places before another is given any.
  if (extra.related_count == 0) extra.related = static_cast<std::uint32_t>(related_.size());
  related_.push_back(Related{FileNumber(place.file), place.line, place.field, Store({place.text})});
  ++extra.related_count;
  all_built_ = false;
}

void Findings::Suggest(std::string_view bytes) { Suggest(findings_.size() - 1, bytes); }

// The built list is not marked stale, because Get does not copy leads; they are read through
// leads(). The same holds for editor lines, concerned records, slip fields and merged records.
void Findings::AddLead(const Lead& lead) {
  Extra& extra = ExtraOf(findings_.back());
  // As with places, a finding's leads follow each other.
  if (extra.lead_count == 0) extra.leads = static_cast<std::uint32_t>(leads_.size());
  leads_.push_back(lead);
  ++extra.lead_count;
}

// A finding has one condition, so a second call replaces the first. Get copies it, hence the
// rebuild.
void Findings::When(const Condition& condition) {
  ExtraOf(findings_.back()).condition = static_cast<std::uint32_t>(conditions_.size());
  conditions_.push_back(condition);
  all_built_ = false;
}

void Findings::OnEditorLine(std::uint32_t line) { ExtraOf(findings_.back()).editor_line = line; }

void Findings::Concern(std::uint32_t line) { Concern(findings_.size() - 1, line); }

void Findings::Concern(std::size_t i, std::uint32_t line) {
  Extra& extra = ExtraOf(findings_[i]);
  // As with places, a finding's records follow each other.
  if (extra.record_count == 0) extra.records = static_cast<std::uint32_t>(records_.size());
  records_.push_back(line);
  ++extra.record_count;
}

void Findings::SlipAt(std::uint32_t field) { ExtraOf(findings_.back()).slip_field = field; }

// Sets the whole range at once, so a second call replaces the first rather than adding to it. Only
// the views are kept: the bytes they point at must outlive this object's use of them. An empty
// list returns before an Extra is made.
void Findings::Merge(const std::vector<std::string_view>& records) {
  if (records.empty()) return;
  Extra& extra = ExtraOf(findings_.back());
  extra.merged = static_cast<std::uint32_t>(merged_.size());
  extra.merged_count = static_cast<std::uint32_t>(records.size());
  merged_.insert(merged_.end(), records.begin(), records.end());
}

// The span looks straight into records_, so it holds only until records are added or the object is
// appended to another. leads() and merged() work the same way on their own lists.
std::span<const std::uint32_t> Findings::records(std::size_t i) const {
  const Stored& f = findings_[i];
  if (f.extra == kNone) return {};
  const Extra& e = extras_[f.extra];
  return std::span<const std::uint32_t>(records_).subspan(e.records, e.record_count);
}

std::uint32_t Findings::slip_field(std::size_t i) const {
  const Stored& f = findings_[i];
  return f.extra == kNone ? 0 : extras_[f.extra].slip_field;
}

std::span<const std::string_view> Findings::merged(std::size_t i) const {
  const Stored& f = findings_[i];
  if (f.extra == kNone) return {};
  const Extra& e = extras_[f.extra];
  return std::span<const std::string_view>(merged_).subspan(e.merged, e.merged_count);
}

std::uint32_t Findings::editor_line(std::size_t i) const {
  const Stored& f = findings_[i];
  return f.extra == kNone ? 0 : extras_[f.extra].editor_line;
}

std::span<const Lead> Findings::leads(std::size_t i) const {
  const Stored& f = findings_[i];
  if (f.extra == kNone) return {};
  const Extra& e = extras_[f.extra];
  return std::span<const Lead>(leads_).subspan(e.leads, e.lead_count);
}

std::optional<Condition> Findings::condition(std::size_t i) const {
  const Stored& f = findings_[i];
  // Absence has two levels: no Extra at all, or an Extra made for some other detail.
  if (f.extra == kNone || extras_[f.extra].condition == kNone) return std::nullopt;
  return conditions_[extras_[f.extra].condition];
}

std::optional<std::string> Findings::suggestion(std::size_t i) const {
  const Stored& f = findings_[i];
  // An empty suggestion is stored as one part of length 0, so it comes back as an empty string,
  // distinct from no suggestion.
  if (f.extra == kNone || extras_[f.extra].suggestion == kNoParts) return std::nullopt;
  return Text(kWhole, extras_[f.extra].suggestion);
}

std::vector<ChoiceTree::Step> Findings::steps(std::size_t i) const {
  const Stored& f = findings_[i];
  if (f.extra == kNone || extras_[f.extra].repro.tree == nullptr) return {};
  const Reproduction& repro = extras_[f.extra].repro;
  // The path begins at `from` only when the tree has a start state there; otherwise it begins at
  // start-up.
  const std::uint32_t from = repro.tree->start(repro.from) ? repro.from : ChoiceTree::kStart;
  std::vector<ChoiceTree::Step> steps = repro.tree->StepsFrom(from, repro.node);
  // `extra` is a last choice taken at the node, with no node of its own on the path; a negative
  // value means there is none. Its step therefore carries the node's own line.
  if (repro.extra >= 0) steps.push_back(ChoiceTree::Step{repro.tree->line(repro.node), repro.extra});
  return steps;
}

// Returns 0 both when there is no reproduction and when the path begins at start-up.
std::uint32_t Findings::start_line(std::size_t i) const {
  const Stored& f = findings_[i];
  if (f.extra == kNone || extras_[f.extra].repro.tree == nullptr) return 0;
  const Reproduction& repro = extras_[f.extra].repro;
  return repro.tree->start(repro.from) ? repro.tree->line(repro.from) : 0;
}

// The choices from start-up, whatever start state the reproduction names; ChoicesFromStart gives
// the shorter list from that state.
std::vector<int> Findings::Choices(const Reproduction& repro) const {
  if (repro.tree == nullptr) return {};
  std::vector<int> choices = repro.tree->PathTo(repro.node);
  if (repro.extra >= 0) choices.push_back(repro.extra);
  return choices;
}

// Unlike Choices, this does not test the tree for null; its callers do so first.
std::vector<int> Findings::ChoicesFromStart(const Reproduction& repro) const {
  std::vector<int> choices = repro.tree->PathFrom(repro.from, repro.node);
  if (repro.extra >= 0) choices.push_back(repro.extra);
  return choices;
}

// Prefers the line that begins at the reproduction's start state, and falls back to the one from
// start-up when the tree has no such state.
std::string Findings::ReproText(const Reproduction& repro) const {
  if (repro.tree == nullptr) return {};
  const std::optional<StartState> start = repro.tree->start(repro.from);
  if (!start) return ReproLine(player_, repro.tree->folder(), Choices(repro));
  return ReproLine(player_, repro.tree->folder(), ChoicesFromStart(repro), &*start);
}

// Equal texts are not looked for, so a caller that wants to share one must keep its id, as
// FindingPatterns does. Such an id no longer fits once this object is appended to another, where
// its texts get new numbers.
Findings::TextId Findings::KeepText(std::string text) {
  texts_.push_back(std::move(text));
  return static_cast<TextId>(texts_.size() - 1);
}

std::string_view Findings::KeepFileName(std::string file) {
  // Each name has its own heap allocation, so the view returned stays good when kept_files_ grows
  // or Append moves the pointers to another object, even for a string short enough to be stored
  // inside itself.
  return *kept_files_.emplace_back(std::make_unique<const std::string>(std::move(file)));
}

// Takes in all that `other` holds and leaves it empty. Each offset is a list's size before the
// other's items are added, so it must be read before the insertion. Reproduction lines of the
// findings taken in use this object's player_.
void Findings::Append(Findings&& other) {
  // Texts 0 and 1 are the same in both; the others move up by this object's count.
  const auto text_offset = static_cast<TextId>(texts_.size() - 2);
  // With 5 texts here the offset is 3, so the other's texts 2 and 3 become 5 and 6.
  texts_.insert(texts_.end(), std::make_move_iterator(other.texts_.begin() + 2),
                std::make_move_iterator(other.texts_.end()));
  const auto block_offset = std::uint64_t{store_.size()} << 32;
  // Adding to the high half renumbers the block and leaves the offset within it alone: with 3
  // blocks here, the other's block 0 becomes block 3. kNoParts is no reference and must stay as it
  // is.
  const auto stored = [block_offset](std::uint64_t at) { return at == kNoParts ? at : at + block_offset; };
  store_.insert(store_.end(), std::make_move_iterator(other.store_.begin()),
                std::make_move_iterator(other.store_.end()));
  std::vector<std::uint32_t> files(other.files_.size());
  // File numbers are mapped one by one instead of shifted, since both objects may name the same
  // files.
  for (std::size_t k = 0; k < files.size(); ++k) files[k] = FileNumber(other.files_[k]);
  checks_ |= other.checks_;
  const auto related_offset = static_cast<std::uint32_t>(related_.size());
  for (Related r : other.related_) {
    r.file = files[r.file];
    r.text = stored(r.text);
    related_.push_back(r);
  }
  const auto extra_offset = static_cast<std::uint32_t>(extras_.size());
  const auto lead_offset = static_cast<std::uint32_t>(leads_.size());
  const auto record_offset = static_cast<std::uint32_t>(records_.size());
  const auto merged_offset = static_cast<std::uint32_t>(merged_.size());
  records_.insert(records_.end(), other.records_.begin(), other.records_.end());
  merged_.insert(merged_.end(), other.merged_.begin(), other.merged_.end());
  const auto condition_offset = static_cast<std::uint32_t>(conditions_.size());
  leads_.insert(leads_.end(), other.leads_.begin(), other.leads_.end());
  conditions_.insert(conditions_.end(), std::make_move_iterator(other.conditions_.begin()),
                     std::make_move_iterator(other.conditions_.end()));
  for (Extra e : other.extras_) {
    // An index is moved only when its range is in use; an empty range keeps its initial value.
    if (e.related_count > 0) e.related += related_offset;
    if (e.lead_count > 0) e.leads += lead_offset;
    if (e.record_count > 0) e.records += record_offset;
    if (e.merged_count > 0) e.merged += merged_offset;
    if (e.condition != kNone) e.condition += condition_offset;
    e.suggestion = stored(e.suggestion);
    extras_.push_back(e);
  }
  // Each is freed as it is taken in.
  for (; !other.findings_.empty(); other.findings_.pop_front()) {
    Stored f = other.findings_.front();
    // Patterns up to kWhole have the same number in both objects, so only those above it move.
    if (f.text > kWhole) f.text += text_offset;
    f.parts = stored(f.parts);
    f.file = files[f.file];
    if (f.extra != kNone) f.extra += extra_offset;
    findings_.push_back(f);
  }
  kept_files_.insert(kept_files_.end(), std::make_move_iterator(other.kept_files_.begin()),
                     std::make_move_iterator(other.kept_files_.end()));
  // The shares are copied before `other` is reset, so the trees its reproductions refer to live
  // on.
  trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end());
  other = Findings();
  all_built_ = false;
}

void Findings::Sort() {
  const auto before = [this](const Stored& a, const Stored& b) {
    // Names decide, not numbers, because one file can have two numbers; comparing the numbers
    // first only saves comparing strings.
    if (a.file != b.file && files_[a.file] != files_[b.file]) return files_[a.file] < files_[b.file];
    if (a.line != b.line) return a.line < b.line;
    return a.field < b.field;
  };
  // Findings mostly come in line order already, with a few whole-story ones
  // after: only those are sorted, then merged in, so that sorting a flood
  // needs room for the few and not for half the flood.
  const auto sorted_end = std::is_sorted_until(findings_.begin(), findings_.end(), before);
  if (sorted_end == findings_.end()) return;
  std::stable_sort(sorted_end, findings_.end(), before);
  std::inplace_merge(findings_.begin(), sorted_end, findings_.end(), before);
  all_built_ = false;
}

// Searches by halves, so the findings must be in Sort's order. Field 0 matches any field of the
// line: the search then stops at the line's first finding. The index returned holds until the
// findings are next sorted or thinned out.
std::optional<std::uint32_t> Findings::FindAt(std::string_view file, Check check, std::uint32_t line,
                                              std::uint32_t field) const {
  const auto before = [&](const Stored& f) {
    const std::string_view at = files_[f.file];
    if (at != file) return at < file;
    if (f.line != line) return f.line < line;
    return field != 0 && f.field < field;
  };
  const auto here = [&](const Stored& f) {
    return files_[f.file] == file && f.line == line && (field == 0 || f.field == field);
  };
  // Several checks can have findings at one place, so all of those there are tried until the check
  // matches.
  for (auto it = std::partition_point(findings_.begin(), findings_.end(), before); it != findings_.end() && here(*it);
       ++it) {
    if (it->check == check) return static_cast<std::uint32_t>(it - findings_.begin());
  }
  return std::nullopt;
}

// `kept` needs a value for each finding, by its present index. The findings kept slide down in
// order; `to` never passes k, so none is overwritten before it is read. Extras and stored texts
// stay put, so the references to them still hold.
void Findings::Retain(const std::vector<bool>& kept) {
  std::size_t to = 0;
  for (std::size_t k = 0; k < findings_.size(); ++k) {
    if (kept[k]) findings_[to++] = findings_[k];
  }
  findings_.resize(to);
  findings_.shrink_to_fit();
  all_built_ = false;
}

std::uint32_t Findings::end_line(std::size_t i) const {
  const Stored& f = findings_[i];
  return f.extra == kNone ? 0 : extras_[f.extra].repro.end_line;
}

bool Findings::has_repro(std::size_t i) const {
  const Stored& f = findings_[i];
  return f.extra != kNone && extras_[f.extra].repro.tree != nullptr;
}

std::size_t Findings::related_count(std::size_t i) const {
  const Stored& f = findings_[i];
  return f.extra == kNone ? 0 : extras_[f.extra].related_count;
}

// Builds one finding in full, rendering its text and walking its tree anew on each call; all()
// keeps the results instead.
Finding Findings::Get(std::size_t i) const {
  const Stored& f = findings_[i];
  Finding d{files_[f.file],
            f.line,
            f.field,
            f.severity,
            f.check,
            Text(f.text, f.parts),
            {},
            {},
            f.incomplete,
            0,
            {},
            {},
            {},
            {},
            {}};
  if (f.extra == kNone) return d;
  const Extra& e = extras_[f.extra];
  d.repro = ReproText(e.repro);
  d.choices = Choices(e.repro);
  if (e.repro.tree != nullptr) {
    if (std::optional<StartState> start = e.repro.tree->start(e.repro.from)) {
      // When the path begins at a start state, repro and from_choices run from there, while
      // choices and repro_from_start_up give the whole way from start-up.
      d.from = std::move(start);
      d.from_choices = ChoicesFromStart(e.repro);
      d.repro_from_start_up = ReproLine(player_, e.repro.tree->folder(), d.choices);
    }
  }
  d.end_line = e.repro.end_line;
  for (std::uint32_t k = 0; k < e.related_count; ++k) {
    const Related& r = related_[e.related + k];
    d.related.push_back(RelatedPlace{files_[r.file], r.line, r.field, Text(kWhole, r.text)});
  }
  if (e.condition != kNone) d.condition = conditions_[e.condition];
  return d;
}

// Builds the list on the first call after a change and returns the same one until the next. Any
// change makes the whole list be built again, so a caller that alternates changes and reads does
// better with Get. Though const, it writes to all_.
const std::vector<Finding>& Findings::all() const {
  if (!all_built_) {
    all_.clear();
    all_.reserve(findings_.size());
    for (std::size_t i = 0; i < findings_.size(); ++i) all_.push_back(Get(i));
    all_built_ = true;
  }
  return all_;
}

std::size_t Findings::count(Severity severity) const {
  return static_cast<std::size_t>(std::count_if(findings_.begin(), findings_.end(),
                                                [severity](const Stored& f) { return f.severity == severity; }));
}

}  // namespace velmora
