#include "tools/analysis/static_checker.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/conversion_error.h"
#include "engine/disk_story.h"
#include "engine/event_table.h"
#include "engine/get_field.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/menu_entry.h"
#include "engine/move_engine.h"
#include "engine/move_record.h"
#include "engine/move_table.h"
#include "engine/run_parts.h"
#include "engine/story_file.h"
#include "engine/story_paths.h"
#include "engine/text_set.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/finding_patterns.h"
#include "tools/analysis/findings.h"
#include "tools/analysis/id_suggestion.h"
#include "tools/analysis/listed_text.h"
#include "tools/analysis/windows_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The full-width comma, in CP932: a comma a name can hold.
constexpr std::string_view kWideComma = "\x81\x43";
// Where a finding's pattern takes the next of its parts.
const std::string kPartMark(1, Findings::kPartMark);

std::string Quoted(std::string_view bytes) {
  std::string quoted = "'";
  quoted.append(DisplayExcerpt(bytes)).push_back('\'');
  return quoted;
}

// The first byte from 0x80 up in [p, end), or end.
const char* FirstHighByte(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

bool HasOuterBlank(std::string_view id) { return !id.empty() && (id.front() == ' ' || id.back() == ' '); }

// Whether `a` and `b` are as long and differ in one byte.
bool OneByteChanged(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size() && differ < 2; ++i) differ += a[i] != b[i];
  return differ == 1;
}

// Whether `a` becomes `b` by one byte added, dropped, changed or swapped with its neighbour.
bool OneSlipApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return a.size() != b.size();
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
  if (a.substr(i + 1) == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

// Whether an entry's name is the end mark slipped: "mend" but for case or
// blanks around it, or one slip from it with no target after it, which no
// entry a reader could take would have. Every entry's name is asked, so
// what cannot be one (most names: longer, shorter, not plain letters) is
// told at its first bytes.
bool IsSlippedEnd(const MenuEntry& e, const MoveRecord& fields) {
  std::string_view name = e.name;
  if (name.size() < 3 || name.size() > 8) return false;
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() < 3 || name.size() > 5) return false;
  char lower[5];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      lower[i] = c;
    } else {
      return false;
    }
  }
  const std::string_view bare(lower, name.size());
  if (bare == kMenuEnd) return true;
  const bool no_target =
      fields.count() < static_cast<int>(e.usual_field()) || (e.usual.empty() && e.event.empty() && e.alternate.empty());
  return no_target && OneSlipApart(bare, kMenuEnd);
}

struct Place {
  std::uint32_t line;
  std::uint32_t field;
};

// An event key, at most three bytes, packed with its length.
std::uint32_t KeyWord(std::string_view key) {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(key.size(), 3); ++i) {
    w |= std::uint32_t{static_cast<unsigned char>(key[i])} << (8 * i);
  }
  return w | static_cast<std::uint32_t>(key.size()) << 24;
}

// An event key seen in one part of the table, with where it was first seen there.
struct KeySeen {
  std::int32_t number;
  std::string_view key;
  Place place;
};

// An event key tested, with the code that tests it.
struct TestSeen {
  KeySeen seen;
  std::string_view code;
};

// Every detail id the table names, in the order first named, and for each
// whether its detail text can be read. A table may name a million texts that
// are not there, mostly with the one error box, so each names its box.
struct DetailFacts {
  // A failure for a text outside the detail folder that is not opened.
  static constexpr std::uint16_t kUnopened = 0xFFFF;
  TextSet ids;
  std::vector<std::uint16_t> failure;  // by id: 0 when it reads, kUnopened, else 1 + its box in `boxes`
  std::vector<std::string> boxes;      // why the reader shows none, and the error box it shows instead
  bool Fails(std::uint32_t n) const { return failure[n] != 0 && failure[n] != kUnopened; }
  // By id that fails: the id meant, when the id is a file's name whose bare id reads.
  std::unordered_map<std::uint32_t, std::string> meant;
};

// Checks the records of lines [begin, end) into its own findings; what needs
// the whole table (event keys, events nobody tests, detail texts) it gathers
// for the end.
class PartChecker {
 public:
  PartChecker(const MoveTable& table, const DetailFacts& details, const IdFacts& ids, const EditorLines& editor,
              bool lf_reported)
      : table_(table), details_(details), ids_(ids), editor_(editor), lf_reported_(lf_reported) {}

  // Records are taken a batch at a time: all of a batch's targets are looked
  // up first, in one loop that fetches each slot well before it is read, so
  // the table's cache misses overlap instead of following one another.
  void Run(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t at = begin; at < end;) {
      const std::uint32_t stop = std::min(end, at + kBatch);
      looked_.clear();
      cut_count_ = 0;
      for (std::uint32_t n = at; n < stop; ++n) Cut(table_.line(n));
      LookUp();
      for (std::uint32_t n = at; n < stop; ++n) CheckRecord(n, *cuts_[n - at]);
      at = stop;
    }
  }

  Findings out;
  std::vector<KeySeen> first_keys;  // in the order first seen in this part
  std::vector<KeySeen> recorded;    // each key's first recording in this part
  std::vector<std::uint32_t> depended;
  std::vector<TestSeen> tested;      // each key's first test in this part
  std::vector<std::uint32_t> meant;  // keys recorded with the flag "E"
  bool has_ending = false;           // some record that a move shows has no entries

 private:
  // `bytes` holds a byte from 0x80 up: plain ASCII never reaches here. Each
  // distinct run of bytes is looked into once and has its text of its own.
  void CheckText(std::uint32_t line, std::uint32_t field, std::string_view bytes) {
    const auto [n, fresh] = cp932_.Add(bytes);
    if (fresh) cp932_invalid_.push_back(HasInvalidCp932(bytes));
    if (!cp932_invalid_[n]) return;
    texts_.Add(line, field, Severity::kWarning, Check::kInvalidCp932, n,
               [&] { return "bytes that are not valid CP932 show as \xEF\xBF\xBD: " + Quoted(bytes); });
  }

  static constexpr std::uint32_t kBatch = 64;
  // How many lookups ahead a slot is fetched: enough to cover a miss, few
  // enough that the fetches are not dropped.
  static constexpr std::size_t kAhead = 16;

  // A record cut into its fields, and where its lookups start in looked_:
  // each entry's usual and alternate target.
  struct CutRecord {
    // Cut in place: the fields are too many to copy for every record.
    CutRecord(std::string_view line, std::uint32_t first_lookup) : fields(line), first(first_lookup) {}
    MoveRecord fields;
    std::uint32_t first;
  };
  struct Lookup {
    MoveTable::Key key;
    bool found;
  };

  void Cut(std::string_view line) {
    const MoveRecord& fields = cuts_[cut_count_++].emplace(line, static_cast<std::uint32_t>(looked_.size())).fields;
    if (line.empty()) return;
    // Only the targets CheckEntry asks about are looked up; the others keep
    // their place with no key.
    ForEachEntry(fields, [this](const MenuEntry& entry) {
      if (entry.ghost) return;
      const bool named = !entry.name.empty();
      const bool alternate = named && entry.event != kNoEvent && entry.alternate != entry.usual;
      looked_.push_back(Lookup{named ? table_.KeyIn(entry.usual) : MoveTable::Key{}, false});
      looked_.push_back(Lookup{alternate ? table_.KeyIn(entry.alternate) : MoveTable::Key{}, false});
    });
  }

  void LookUp() {
    const std::size_t n = looked_.size();
    // No text has word 0, so it marks a target nobody asks about.
    const auto fetch = [this](std::size_t k) {
      if (looked_[k].key.word != 0) table_.Prefetch(looked_[k].key);
    };
    for (std::size_t k = 0; k < std::min(n, kAhead); ++k) fetch(k);
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) fetch(k + kAhead);
      if (looked_[k].key.word != 0) looked_[k].found = table_.Contains(looked_[k].key);
    }
  }

  // Every field that holds a byte from 0x80 up, and the bytes past the last
  // field the reader reads. Most fields hold none: go from one such byte to
  // the field it is in.
  void CheckTexts(std::uint32_t line_no, std::string_view line, const MoveRecord& fields) {
    const char* const line_end = line.data() + line.size();
    // A byte-order mark's bytes have a finding of their own.
    const std::size_t mark = line_no == 1 && line.starts_with(kBom) ? kBom.size() : 0;
    const char* high = FirstHighByte(line.data() + mark, line_end);
    for (int n = 1; high != line_end && n <= fields.count(); ++n) {
      const std::string_view field = fields.Field(n);
      const char* const field_end = field.data() + field.size();
      if (field_end <= high) continue;
      CheckText(line_no, static_cast<std::uint32_t>(n), n == 1 ? field.substr(mark) : field);
      high = FirstHighByte(field_end, line_end);
    }
    if (high == line_end) return;
    // The fields past the last one read, which an author still counts.
    ForEachFieldPastRead(line, fields, [&](std::uint32_t n, std::string_view field) {
      const char* const field_end = field.data() + field.size();
      if (field_end <= high) return true;
      CheckText(line_no, n, field);
      high = FirstHighByte(field_end, line_end);
      return high != line_end;
    });
  }

  void CheckRecord(std::uint32_t n, const CutRecord& cut) {
    const std::string_view line = table_.line(n);
    if (line.empty()) return;
    const std::uint32_t line_no = n + 1;
    // Past an LF without CR, the reader reads what an editor shows as other
    // records as fields of this one: nothing is checked there, since nothing
    // there is what was written.
    const std::size_t lf = editor_.Holds(line_no) ? line.find('\n') : std::string_view::npos;
    limit_ = lf == std::string_view::npos ? kNoLimit : FieldAt(line, lf);
    if (!lf_reported_ && lf != std::string_view::npos) {
      if (line.find_first_not_of('\n', lf) != std::string_view::npos) {
        texts_.Add(line_no, 0, Severity::kError, Check::kLfLineEnds, 0, [] {
          return std::string(
              "an LF without CR does not end a line for the reader, so this line runs on into the next; use CR LF");
        });
      } else {
        texts_.Add(line_no, 0, Severity::kError, Check::kLfLineEnds, 1, [] {
          return std::string(
              "an LF without CR does not end a line for the reader, so the LF at the end of this line is part of its "
              "last field; use CR LF");
        });
      }
      out.SlipAt(limit_);
      out.Merge(MergedRecords(line));
    }
    const MoveRecord& fields = cut.fields;
    const Lookup* const looked = looked_.data() + cut.first;  // past the end when the record has no entries
    const std::string_view id = fields.Field(static_cast<int>(kIdField));
    CheckTexts(line_no, line, fields);

    if (HasOuterBlank(id)) {
      texts_.Add(
          line_no, kIdField, Severity::kWarning, Check::kIdBlank, 0,
          [] { return "move id " + kPartMark + " has a blank at one end; the reader compares ids byte for byte"; },
          {Quoted(id)});
    }
    const bool superseded = table_.NextRecord(n) != MoveTable::kNone;
    if (!superseded && IsEnding(fields)) has_ending = true;
    if (superseded) {
      const std::uint32_t last = table_.MoveOf(n).last;
      // A last record whose text fails to load leaves the reader on an earlier one.
      const bool last_fails = details_.Fails(*details_.ids.Find(DetailIdOf(table_.line(last))));
      const std::string quoted = Quoted(id);
      texts_.Add(line_no, kIdField, Severity::kWarning, Check::kDuplicateId, last_fails ? 1 : 0,
                 [last_fails] {
                   return "move id " + kPartMark + " has another record at line " + kPartMark +
                          (last_fails ? ", whose detail text cannot be read, so the reader is left showing an earlier "
                                        "record"
                                      : ", which is what the reader shows; this record's detail text is still loaded "
                                        "on the way");
                 },
                 {quoted, LineText(editor_, last + 1)});
      out.Relate(RelatedPlace{kMoveTablePath, last + 1, kIdField, "the last record of move id " + quoted});
      out.Concern(last + 1);
    }

    CheckDetail(line_no, fields.Field(static_cast<int>(kDetailField)));

    // A record a line end broke off, the next line holding its rest: what the
    // reader makes of its last field and of that line is not what was written.
    if (limit_ == kNoLimit) {
      if (const std::uint32_t ghost = BrokenOff(n, fields); ghost != 0) {
        texts_.Add(line_no, ghost, Severity::kError, Check::kMissingMend, kBrokenOff, [] {
          return std::string(
              "the record ends with no \"mend\": a line end breaks it off, and the next line holds its rest, which "
              "the reader reads as a record of its own");
        });
        limit_ = static_cast<std::uint32_t>(fields.count());
        out.SlipAt(limit_);
        out.Concern(line_no + 1);
      }
    }

    bool ended = false;
    ForEachEntry(fields, [&](const MenuEntry& entry) {
      if (ended || entry.name_field() >= limit_) return;
      const int before = entry.number - 1;  // the entries the record holds before this one
      if (entry.ghost) {
        texts_.Add(line_no, entry.name_field(), Severity::kError, Check::kMissingMend, before, [&] {
          return "the record ends after entry " + std::to_string(before) + " with no \"mend\": entries " +
                 std::to_string(entry.number) + " to 10 show as \"last\" and raise an error when taken";
        });
        ended = true;
        return;
      }
      if (IsSlippedEnd(entry, fields)) {
        // The reader goes on reading entries where the author meant them to
        // end: what it then reads is not what was written as entries.
        texts_.Add(line_no, entry.name_field(), Severity::kError, Check::kMisspeltMend, entry.number,
                   [&] {
                     return kPartMark + " is not \"mend\", so the reader shows it as entry " +
                            std::to_string(entry.number) + " and reads on; did you mean \"mend\"?";
                   },
                   {Quoted(entry.name)});
        out.Suggest(kMenuEnd);
        ended = true;
        return;
      }
      if (!looked[2 * entry.index()].found && IsThousandsComma(entry, fields)) {
        CheckCommaInName(line_no, line, entry);
        ended = true;
        return;
      }
      CheckEntry(line_no, entry, looked[2 * entry.index()].found, looked[2 * entry.index() + 1].found);
    });
    if (fields.count() == MoveRecord::kMaxFields && limit_ == kNoLimit) CheckUnread(line_no, line, fields);
  }

  // The name field of the first entry a record lacks, when a line end broke
  // it off: the record has no "mend", the next line read alone is no record
  // (it does not end as one), and with the next line run on to it, it ends
  // as a record does. 0 for any other record.
  std::uint32_t BrokenOff(std::uint32_t n, const MoveRecord& fields) const {
    std::uint32_t ghost = 0;
    ForEachEntry(fields, [&](const MenuEntry& e) {
      if (e.ghost && ghost == 0) ghost = e.name_field();
    });
    if (ghost == 0 || n + 1 >= table_.size() || table_.line(n + 1).empty()) return 0;
    if (EndsAsARecord(MoveRecord(table_.line(n + 1)))) return 0;
    const std::string joined = std::string(table_.line(n)) + std::string(table_.line(n + 1));
    return EndsAsARecord(MoveRecord(joined)) ? ghost : 0;
  }

  // Whether a record's entries are whole and it ends as a record does: its
  // last field the "mend" after them, or its tenth entry's last.
  static bool EndsAsARecord(const MoveRecord& record) {
    bool whole = true;
    const int count = ForEachEntry(record, [&](const MenuEntry& e) { whole = whole && !e.ghost; });
    const auto last = static_cast<std::uint32_t>(record.count());
    return whole && (count < kMaxEntries ? last == EntryField(count + 1, FieldRole::kName)
                                         : last == static_cast<std::uint32_t>(MoveRecord::kMaxFields));
  }

  // Whether the comma after an entry's name is a number's, as in "1,000":
  // the name ends in a digit, what the reader takes for its target (which
  // no record has) starts with three digits and no more, and read as one
  // field the two lead on to a move some record has.
  bool IsThousandsComma(const MenuEntry& e, const MoveRecord& fields) const {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (e.name.empty() || !digit(e.name.back()) || e.usual.size() < 3) return false;
    if (!std::all_of(e.usual.begin(), e.usual.begin() + 3, digit) || (e.usual.size() > 3 && digit(e.usual[3])))
      return false;
    const std::string_view next = fields.Field(static_cast<int>(e.event_field()));
    return !next.empty() && table_.Find(next) != MoveTable::kNone;
  }

  // A name the comma of a number cut in two: the reader reads the rest of the
  // record one field on, so nothing past the comma is what was written. Told
  // at the name, with the records the entries lead to as written, and the
  // first field misread.
  void CheckCommaInName(std::uint32_t line_no, std::string_view line, const MenuEntry& e) {
    const std::size_t comma = static_cast<std::size_t>(e.name.data() + e.name.size() - line.data());
    const std::string whole = std::string(e.name) + "," + std::string(e.usual);
    texts_.Add(line_no, e.name_field(), Severity::kError, Check::kCommaInName, 0,
               [] {
                 return "the name " + kPartMark + " holds a comma, which ends a field: the reader shows " + kPartMark +
                        " and reads the rest of the record one field on; did you mean a full-width '\xEF\xBC\x8C'?";
               },
               {Quoted(whole), Quoted(e.name)});
    out.SlipAt(e.usual_field());
    limit_ = e.usual_field();
    // The record as written, the comma one with the name: where its entries lead.
    std::string written(line);
    written.replace(comma, 1, kWideComma);
    std::vector<std::uint32_t> concerned;
    ForEachEntry(MoveRecord(written), [&](const MenuEntry& w) {
      if (w.number < e.number || w.ghost || w.name.empty()) return;
      for (const std::string_view to : {w.usual, w.alternate}) {
        const std::uint32_t first = table_.Find(to);
        if (first == MoveTable::kNone || concerned.size() == 8) continue;
        const std::uint32_t last = table_.MoveOf(first).last + 1;
        if (std::find(concerned.begin(), concerned.end(), last) != concerned.end()) continue;
        concerned.push_back(last);
        out.Concern(last);
      }
    });
  }

  // Entries written past the tenth, which the reader never reads: told at the
  // first, with the records of the moves they lead to as its places.
  void CheckUnread(std::uint32_t line_no, std::string_view line, const MoveRecord& fields) {
    std::vector<UnreadEntry> unread = UnreadEntries(line, fields);
    std::erase_if(unread, [](const UnreadEntry& e) { return e.name.empty(); });
    if (unread.empty()) return;
    std::vector<std::string> named;
    for (std::size_t k = 0; k < unread.size() && k < 3; ++k)
      named.push_back(Quoted(unread[k].name) + " at field " + std::to_string(unread[k].name_field));
    const std::string told = ListedText(named, unread.size());
    out.Add(kMoveTablePath, line_no, unread.front().name_field, Severity::kError, Check::kUnreadEntry,
            "the reader reads ten entries; " + told + (unread.size() == 1 ? " is" : " are") + " never shown");
    std::vector<std::uint32_t> related;
    for (const UnreadEntry& e : unread) {
      for (const std::string_view to : {e.usual, e.alternate}) {
        const std::uint32_t first = table_.Find(to);
        if (first == MoveTable::kNone) continue;
        const std::uint32_t last = table_.MoveOf(first).last;
        if (std::find(related.begin(), related.end(), last) != related.end() || related.size() == 8) continue;
        related.push_back(last);
        out.Relate(RelatedPlace{kMoveTablePath, last + 1, kIdField, "the record of move id " + Quoted(to)});
        out.Concern(last + 1);
      }
    }
  }

  void CheckDetail(std::uint32_t line_no, std::string_view detail_id) {
    const std::uint32_t n = *details_.ids.Find(detail_id);
    if (details_.failure[n] == DetailFacts::kUnopened) {
      texts_.Add(line_no, kDetailField, Severity::kWarning, Check::kMissingDetail, 0,
                 [] {
                   return "the detail id '" + kPartMark +
                          "' names a file outside the story's detail folder, which the server does not open: whether "
                          "the reader can show it is not checked here (velmora-check reads it)";
                 },
                 {DisplayText(detail_id)});
      return;
    }
    if (!details_.Fails(n)) return;
    // Each error box its own text, after the one for a text not opened, and again with what was meant.
    const std::size_t box = details_.failure[n] - 1u;
    if (const auto meant = details_.meant.find(n); meant != details_.meant.end()) {
      texts_.Add(line_no, kDetailField, Severity::kError, Check::kMissingDetail, kDetailMeant + box,
                 [&] {
                   return "the detail text '" + kPartMark + "' " + details_.boxes[box] +
                          "; the detail id is the file's name without 'dm_' and '.txt', so did you mean " + kPartMark +
                          "?";
                 },
                 {DisplayText(DetailPath(detail_id)), Quoted(meant->second)});
      out.Suggest(meant->second);
      return;
    }
    texts_.Add(line_no, kDetailField, Severity::kError, Check::kMissingDetail, 1 + box,
               [&] { return "the detail text '" + kPartMark + "' " + details_.boxes[box]; },
               {DisplayText(DetailPath(detail_id))});
  }
  // The wordings of a detail text with an id meant, after those of every error box.
  static constexpr std::uint64_t kDetailMeant = 1 << 16;

  // `usual_found` and `alternate_found`: whether a record has that id.
  void CheckEntry(std::uint32_t line_no, const MenuEntry& e, bool usual_found, bool alternate_found) {
    const int i = e.number;
    const auto entry = [i] { return "entry " + std::to_string(i); };
    if (e.name.empty()) {
      texts_.Add(line_no, e.name_field(), Severity::kWarning, Check::kEmptyName, i,
                 [&] { return entry() + " has an empty name, so the reader cannot take it"; });
      return;
    }
    if (e.usual_field() >= limit_) return;
    // An entry whose code raises an error never leads anywhere: the reader sees the error first.
    const bool raises = e.event != kNoEvent && e.event_field() < limit_ && FactsOf(e.event).raises;
    if (!usual_found && raises) {
      texts_.Add(line_no, e.usual_field(), Severity::kError, Check::kNoRecord, kNoRecordRaising + i,
                 [&] {
                   return "no record has move id " + kPartMark + ", but taking " + entry() +
                          " raises an error first, so the reader never goes there" + kPartMark;
                 },
                 {Quoted(e.usual), ""});
      SuggestLater(e.usual, {});
    } else if (!usual_found) {
      texts_.Add(
          line_no, e.usual_field(), Severity::kError, Check::kNoRecord, i,
          [&] { return "no record has move id " + kPartMark + ": taking " + entry() + " changes nothing" + kPartMark; },
          {Quoted(e.usual), ""});
      SuggestLater(e.usual, {});
    } else if (HasOuterBlank(e.usual)) {
      texts_.Add(line_no, e.usual_field(), Severity::kWarning, Check::kIdBlank, 1,
                 [] { return "target " + kPartMark + " has a blank at one end"; }, {Quoted(e.usual)});
    }
    if (e.event != kNoEvent && e.event_field() < limit_) CheckEvent(line_no, e, alternate_found);
  }

  // What taking an entry with an event code does, which depends on the code's
  // bytes alone: worked out once per distinct code.
  struct EventFacts {
    bool raises = false;
    std::string meant;  // for a number written short before its flag ("03e"): the code padded ("003e")
    bool flag_case = false;  // the flag is "E"
    EventTable::Outcome outcome = EventTable::Outcome::kNothing;
    std::int32_t number = 0;
    std::uint32_t key = 0;  // its key's place in key_states_
    std::string error;      // the error box's text, when it raises
  };
  // What this part has seen of one event key.
  struct KeyState {
    std::uint32_t word;  // KeyWord of the key
    bool seen = false;
    bool recorded = false;
    bool depended = false;
    bool tested = false;  // an entry's target depends on it, or its code only tests it
    bool meant = false;   // a code records it with the flag in the wrong case
  };
  // What an entry's event code does when it is taken, and where the entry
  // leads once the event has ended.
  void CheckEvent(std::uint32_t line_no, const MenuEntry& e, bool alternate_found) {
    const int i = e.number;
    const EventFacts& facts = FactsOf(e.event);
    if (facts.raises && facts.meant.empty()) {
      texts_.Add(line_no, e.event_field(), Severity::kError, Check::kBadEventCode, i,
                 [&] {
                   return "taking entry " + std::to_string(i) + " raises the error '" + kPartMark +
                          "': nothing is recorded and no move is made";
                 },
                 {facts.error});
      return;
    }
    if (facts.raises && facts.meant == kNoEvent) {
      texts_.Add(line_no, e.event_field(), Severity::kError, Check::kBadEventCode, 2 * (kMaxEntries + 1) + i,
                 [&] {
                   return "taking entry " + std::to_string(i) + " raises the error '" + kPartMark +
                          "': nothing is recorded and no move is made; did you mean \"none\", which carries no event?";
                 },
                 {facts.error});
      out.Suggest(facts.meant);
      return;
    }
    if (facts.raises) {
      // A number written short, its flag taken into the key: the code meant is the number padded.
      texts_.Add(line_no, e.event_field(), Severity::kError, Check::kBadEventCode, kMaxEntries + 1 + i,
                 [&] {
                   return "taking entry " + std::to_string(i) + " raises the error '" + kPartMark +
                          "': nothing is recorded and no move is made; the key is the first three characters, "
                          "so did you mean " + kPartMark + "?";
                 },
                 {facts.error, Quoted(facts.meant)});
      out.Suggest(facts.meant);
      return;
    }
    KeyState& state = key_states_[facts.key];
    CheckEventNumber(line_no, e, facts, state);
    CheckAlternate(line_no, e, facts, state, alternate_found);
  }

  // What taking the entry does to the event table, and what this part has
  // seen of the key for the checks that need the whole table.
  void CheckEventNumber(std::uint32_t line_no, const MenuEntry& e, const EventFacts& facts, KeyState& state) {
    const std::uint32_t event_field = e.event_field();
    const std::string_view key = EventKey(e.event);
    const std::int32_t number = facts.number;
    if (facts.outcome == EventTable::Outcome::kFull) {
      texts_.Add(line_no, event_field, Severity::kWarning, Check::kFullEvent, Variant(number), [number] {
        return "event number " + std::to_string(number) +
               " is above 10: taking the entry shows \"full event!!\" and records nothing";
      });
      return;
    }
    if (number < 1) {
      texts_.Add(line_no, event_field, Severity::kWarning, Check::kEventBelowOne, Variant(number), [number] {
        return "event number " + std::to_string(number) + " is below 1, so it is never recorded";
      });
      return;
    }
    if (!state.seen) {
      state.seen = true;
      first_keys.push_back(KeySeen{number, key, Place{line_no, event_field}});
    }
    if (facts.outcome == EventTable::Outcome::kRecorded && !state.recorded) {
      state.recorded = true;
      recorded.push_back(KeySeen{number, key, Place{line_no, event_field}});
    }
    if (facts.flag_case) {
      // A flag that differs from "e" only in case is a record meant.
      texts_.Add(line_no, event_field, Severity::kWarning, Check::kFlagCase, 0,
                 [] { return "flag 'E' records nothing; did you mean " + kPartMark + "?"; },
                 {Quoted(std::string(key) + "e")});
      if (!state.meant) {
        state.meant = true;
        meant.push_back(KeyWord(key));
      }
    } else if (facts.outcome != EventTable::Outcome::kRecorded && !state.tested) {
      state.tested = true;
      tested.push_back(TestSeen{KeySeen{number, key, Place{line_no, event_field}}, e.event});
    }
  }

  // Where the entry leads once its event has ended. `alternate_found`:
  // whether a record has that id.
  void CheckAlternate(std::uint32_t line_no, const MenuEntry& e, const EventFacts& facts, KeyState& state,
                      bool alternate_found) {
    const int i = e.number;
    const std::string_view key = EventKey(e.event);
    const std::int32_t number = facts.number;
    if (e.alternate_field() >= limit_) return;
    if (e.alternate == e.usual) {
      // An entry that records its event and goes on the same way is the usual
      // thing; one that only tests it, both ways alike, tests for nothing.
      if (facts.outcome != EventTable::Outcome::kNothing || number < 1 || number > EventTable::kSlots ||
          facts.flag_case) {
        return;
      }
      texts_.Add(line_no, e.alternate_field(), Severity::kNote, Check::kSameAlternate, i,
                 [&] {
                   return "the alternate target is the usual one, so event " + kPartMark +
                          " does not change where entry " + std::to_string(i) + " leads";
                 },
                 {Quoted(key)});
      return;
    }
    // Only keys numbered 1 to 10 can be recorded, so only theirs need telling apart.
    if (number >= 1 && number <= EventTable::kSlots && !state.depended) {
      state.depended = true;
      depended.push_back(KeyWord(key));
      if (!state.tested) {
        state.tested = true;
        tested.push_back(TestSeen{KeySeen{number, key, Place{line_no, e.event_field()}}, e.event});
      }
    }
    if (alternate_found) return;
    if (number < 1 || number > EventTable::kSlots) {
      // An event out of the table never ends, so the alternate is never taken: no reader's error.
      const std::string why = "event number " + std::to_string(number) + (number < 1 ? " is below 1" : " is above 10") +
                              ", so it never ends";
      texts_.Add(line_no, e.alternate_field(), Severity::kWarning, Check::kNoRecord,
                 kNoRecordNeverTaken + (static_cast<std::uint64_t>(static_cast<std::uint32_t>(number)) << 4) + i,
                 [&] {
                   return "no record has move id " + kPartMark + ", the target of entry " + std::to_string(i) +
                          " once event " + kPartMark + " has ended, which never happens: " + why + kPartMark;
                 },
                 {Quoted(e.alternate), Quoted(key), ""});
      SuggestLater(e.alternate, key);
      return;
    }
    texts_.Add(line_no, e.alternate_field(), Severity::kError, Check::kNoRecord, kNoRecordAlternate + i,
               [&] {
                 return "no record has move id " + kPartMark + ": once event " + kPartMark +
                        " has ended, taking entry " + std::to_string(i) + " changes nothing" + kPartMark;
               },
               {Quoted(e.alternate), Quoted(key), ""});
    SuggestLater(e.alternate, key);
  }

  // A target no record has, whose finding says what it was likely meant to
  // be once every part has told which moves entries lead to. Only the first
  // targets of a part are looked into, since a table may have a million such
  // targets and each costs a few hundred lookups.
  // A target with no likely meaning (most of a table's, when it has many)
  // keeps nothing for later.
  void SuggestLater(std::string_view target, std::string_view key) {
    const auto [n, fresh] = suggested_.Add(target);
    if (n >= kSuggested) return;
    if (fresh) {
      meant_.push_back(FindSuggestion(table_, ids_, target));
      undecided_ = undecided_ || meant_.back().among.size() > 1;
    }
    if (meant_[n].id.empty() && meant_[n].among.size() <= 1) return;
    pending_.push_back(Pending{static_cast<std::uint32_t>(out.size() - 1), n, key});
  }

 public:
  // Whether some target no record has is left to choose among ids of which
  // only one may be a move no entry leads to, once every part has run.
  bool Undecided() const { return undecided_; }
  // The targets no record has that no slip explains, among the first this part met.
  std::vector<std::string_view> UnexplainedTargets() const {
    std::vector<std::string_view> targets;
    for (std::size_t n = 0; n < meant_.size(); ++n) {
      if (meant_[n].id.empty()) targets.push_back(suggested_.texts()[n]);
    }
    return targets;
  }
  // Whether some finding of this part waits for what its target was meant to be.
  bool HasPending() const { return !pending_.empty(); }
  // Marks in `named` the moves the entries of lines [begin, end) lead to.
  void MarkNamed(std::uint32_t begin, std::uint32_t end, std::vector<std::uint64_t>& named) const {
    for (std::uint32_t n = begin; n < end; ++n) {
      if (table_.line(n).empty()) continue;
      ForEachEntry(MoveRecord(table_.line(n)), [&](const MenuEntry& e) {
        if (e.ghost || e.name.empty()) return;
        for (const std::string_view to : {e.usual, e.alternate}) {
          const std::uint32_t first = table_.Find(table_.KeyIn(to));
          if (first != MoveTable::kNone) named[first >> 6] |= std::uint64_t{1} << (first & 63);
          if (e.event == kNoEvent || e.alternate == e.usual) break;
        }
      });
    }
  }
  // Gives the findings of targets no record has the id each is likely a
  // slip for, with that id's record as their place; once it is known which
  // moves entries lead to, when some were left to choose among.
  void GiveSuggestions() {
    const std::vector<std::string_view>& targets = suggested_.texts();
    for (Suggestion& m : meant_) {
      if (m.among.size() <= 1) continue;
      std::vector<std::string> unnamed;
      std::copy_if(m.among.begin(), m.among.end(), std::back_inserter(unnamed),
                   [&](const std::string& id) { return Unnamed(id); });
      if (unnamed.size() == 1) m.id = unnamed.front();
    }
    for (const Pending& p : pending_) {
      const std::string& id = meant_[p.target].id;
      if (id.empty()) continue;
      const std::string_view target = targets[p.target];
      if (p.key.data() == nullptr) {
        out.Reword(p.finding, {Quoted(target), Meant(id, meant_[p.target].wide)});
      } else {
        out.Reword(p.finding, {Quoted(target), Quoted(p.key), Meant(id, meant_[p.target].wide)});
      }
      out.Suggest(p.finding, id);
      const std::uint32_t last = table_.MoveOf(table_.Find(id)).last;
      out.Relate(p.finding, RelatedPlace{kMoveTablePath, last + 1, kIdField, "the record of move id " + Quoted(id)});
      out.Concern(p.finding, last + 1);
    }
  }

 private:
  struct Pending {
    std::uint32_t finding;  // in out
    std::uint32_t target;   // in suggested_
    std::string_view key;   // the event key of an alternate target; no view for a usual one
  };
  static std::string Meant(std::string_view id, bool wide) {
    if (id.empty()) return {};
    return "; did you mean " + Quoted(id) + (wide ? ", not its full-width letters or digits?" : "?");
  }

  // Whether no entry leads to the move of `id`, which is not the first move:
  // a move a slipped target was likely meant for.
  bool Unnamed(const std::string& id) const { return id != kFirstMove && !ids_.Named(table_.Find(id)); }

  static constexpr std::size_t kSuggested = 256;

  const EventFacts& FactsOf(std::string_view event) {
    // Codes are a few bytes and few of them differ, so the last one seen at
    // each of a few places answers most lookups with one comparison.
    const std::uint64_t word = table_.KeyIn(event).word;
    Recent& recent = recent_codes_[static_cast<std::size_t>(MixWord(word) >> 58)];
    if (recent.word == word && WordIsExact(word)) return event_facts_[recent.facts];
    const auto [n, fresh] = event_codes_.Add(event, word);
    if (fresh) {
      EventFacts facts;
      const EventCode code = ClassifyEventCode(event);
      facts.flag_case = code.flag == "E";
      if (code.is_number) {
        facts.outcome = code.outcome();
        facts.number = code.number;
      } else {
        facts.raises = true;
        facts.error = ErrorText(ConversionError(code.key));
        facts.meant = IsNoEventSlipped(event) ? std::string(kNoEvent) : PaddedCode(event);
      }
      const std::uint32_t key_word = KeyWord(EventKey(event));
      const auto known = std::find_if(key_states_.begin(), key_states_.end(),
                                      [key_word](const KeyState& k) { return k.word == key_word; });
      facts.key = static_cast<std::uint32_t>(known - key_states_.begin());
      if (known == key_states_.end()) key_states_.push_back(KeyState{key_word});
      event_facts_.push_back(std::move(facts));
    }
    recent = Recent{word, n};
    return event_facts_[n];
  }
  // "none" in another case ("None", "NONE"), whose key is then no number.
  static bool IsNoEventSlipped(std::string_view event) {
    if (event.size() != kNoEvent.size() || event == kNoEvent) return false;
    for (std::size_t i = 0; i < event.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(event[i])) != kNoEvent[i]) return false;
    }
    return true;
  }

  // A code of one or two digits and a flag, whose key then holds the flag:
  // the code with its number padded to three digits, or empty.
  static std::string PaddedCode(std::string_view event) {
    const std::size_t digits = std::find_if(event.begin(), event.end(), [](char c) { return c < '0' || c > '9'; }) -
                               event.begin();
    if (digits == 0 || digits >= 3 || event.size() != digits + 1) return {};
    return std::string(3 - digits, '0') + std::string(event);
  }
  struct Recent {
    std::uint64_t word = 0;  // no code has word 0
    std::uint32_t facts = 0;
  };

  // The wordings of a target no record has, each by entry: the alternate's,
  // an entry's that raises an error first, an alternate's never taken.
  static constexpr std::uint64_t kNoRecordAlternate = kMaxEntries + 1;
  static constexpr std::uint64_t kNoRecordRaising = 2 * (kMaxEntries + 1);
  static constexpr std::uint64_t kNoRecordNeverTaken = 3 * (kMaxEntries + 1);
  // The wording of a "mend" missing where a line end broke the record off.
  static constexpr std::uint64_t kBrokenOff = kMaxEntries + 1;

  // An event number as a variant of a text: each number its own.
  static std::uint64_t Variant(std::int32_t number) { return static_cast<std::uint32_t>(number); }

  const MoveTable& table_;
  const DetailFacts& details_;
  const IdFacts& ids_;
  const EditorLines& editor_;  // also which lines hold an LF without CR
  const bool lf_reported_;
  TextSet suggested_;              // the targets no record has, in the order first met
  std::vector<Pending> pending_;   // the findings of the first of them
  std::vector<Suggestion> meant_;  // by the first of them
  bool undecided_ = false;         // some of meant_ has several ids to choose among
  std::array<std::optional<CutRecord>, kBatch> cuts_;
  std::uint32_t cut_count_ = 0;
  std::vector<Lookup> looked_;
  TextSet event_codes_;
  std::vector<EventFacts> event_facts_;
  TextSet cp932_;
  std::vector<char> cp932_invalid_;  // by run of bytes in cp932_: not CP932
  // The first field of the record being checked that an LF without CR makes
  // the reader read otherwise than written.
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
  std::uint32_t limit_ = kNoLimit;
  std::vector<KeyState> key_states_;
  std::array<Recent, 64> recent_codes_{};
  FindingPatterns texts_{out};
};

class Checker {
 public:
  Checker(MemoryStory& story, Findings& out, unsigned parts, bool outside_unread)
      : story_(story), table_(story.table()), out_(out), parts_(parts), outside_unread_(outside_unread) {}

  // The event keys some entry records, once Run has run.
  std::set<std::string, std::less<>> TakeRecordedKeys() { return std::move(recorded_keys_); }

  void Run() {
    CheckBytes();
    threads_ = PartsFor(table_.bytes().size(), std::size_t{1} << 20);
    if (parts_ == 0) parts_ = threads_;
    parts_ = std::clamp<unsigned>(table_.size(), 1, parts_);
    CheckDetails();
    CheckRecords();
    CheckCopies();
    CheckEvents();
    CheckEndings();
  }

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, Check check, std::string_view text) {
    out_.Add(kMoveTablePath, line, field, severity, check, text);
  }

  void CheckBytes() {
    const std::string_view bytes = table_.bytes();
    if (bytes.starts_with(kBom)) {
      Add(1, kIdField, Severity::kError, Check::kByteOrderMark,
          "the table starts with a byte-order mark, which the reader takes as part of the first move id; save it "
          "without one");
    }
    if (table_.ctrl_z() != MoveTable::kNoCtrlZ && table_.unread() > 0) {
      const std::size_t at = table_.ctrl_z();
      // A Ctrl-Z after text ends that text's line; at the start of a line it is a line of its own.
      const bool line_start =
          at == 0 || bytes[at - 1] == '\r' || (bytes[at - 1] == '\n' && at >= 2 && bytes[at - 2] == '\r');
      Add(table_.size() + (line_start ? 1 : 0), 0, Severity::kWarning, Check::kCtrlZ,
          "Ctrl-Z ends the table here: the " + std::to_string(table_.unread()) + " bytes after it are never read");
    }
    if (table_.size() == 1 && table_.line(0).find('\n') != std::string_view::npos) {
      Add(1, 0, Severity::kError, Check::kLfLineEnds,
          "the lines end in LF alone, so the reader takes the whole table as one line; save it with CR LF line "
          "ends");
      const std::string_view line = table_.line(0);
      out_.SlipAt(FieldAt(line, line.find('\n')));
      out_.Merge(MergedRecords(line));
      lf_reported_ = true;
    }
  }

  // The first line of part i: records are checked in as many parts as asked, on as
  // many threads as the table is worth.
  std::uint32_t PartStart(unsigned i) const {
    return static_cast<std::uint32_t>(std::uint64_t{table_.size()} * i / parts_);
  }

  void CheckRecords() {
    // The bytes move ids are made of and the ids with blanks at their ends,
    // for suggesting an id a target may be a slip for.
    std::vector<std::array<bool, 256>> bytes(parts_, std::array<bool, 256>{});
    std::vector<std::vector<std::uint32_t>> blank(parts_);
    // And the lines an LF without CR runs on, where an editor's lines differ from the reader's.
    std::vector<std::vector<std::uint32_t>> lf(parts_);
    RunParts(
        parts_,
        [&](unsigned i) {
          for (std::uint32_t n = PartStart(i); n < PartStart(i + 1); ++n) {
            const std::string_view id = table_.id(n);
            for (const char c : id) bytes[i][static_cast<unsigned char>(c)] = true;
            if (HasOuterBlank(id) && table_.MoveOf(n).first == n) blank[i].push_back(n);
            if (table_.line(n).find('\n') != std::string_view::npos) lf[i].push_back(n + 1);
          }
        },
        threads_);
    std::vector<std::uint32_t> lf_lines;
    for (const auto& part : lf) lf_lines.insert(lf_lines.end(), part.begin(), part.end());
    if (!lf_lines.empty()) editor_ = EditorLines(table_, std::move(lf_lines));
    for (unsigned i = 0; i < parts_; ++i) {
      for (std::size_t c = 0; c < 256; ++c) ids_.bytes[c] = ids_.bytes[c] || bytes[i][c];
      if (i == 0 && table_.size() > 0 && table_.id(0).starts_with(kBom))
        ids_.behind_mark = table_.id(0).substr(kBom.size());
      for (const std::uint32_t n : blank[i]) {
        const std::string_view id = table_.id(n);
        const std::size_t first = id.find_first_not_of(' ');
        if (first == std::string_view::npos) continue;
        const auto [it, fresh] =
            ids_.blank.try_emplace(std::string(id.substr(first, id.find_last_not_of(' ') - first + 1)), id);
        if (!fresh) it->second.clear();
      }
    }
    for (unsigned i = 0; i < parts_; ++i) {
      parts_checked_.push_back(std::make_unique<PartChecker>(table_, details_, ids_, editor_, lf_reported_));
    }
    RunParts(
        parts_, [&](unsigned i) { parts_checked_[i]->Run(PartStart(i), PartStart(i + 1)); }, threads_);
    // Slipped targets are few: which moves no entry leads to is looked up
    // only when some suggestion needs it, once every part has run.
    if (std::any_of(parts_checked_.begin(), parts_checked_.end(), [](const auto& p) { return p->Undecided(); }))
      MarkNamed();
    // Most tables have no target to suggest for: no threads are started for them.
    if (std::any_of(parts_checked_.begin(), parts_checked_.end(), [](const auto& p) { return p->HasPending(); }))
      RunParts(
          parts_, [&](unsigned i) { parts_checked_[i]->GiveSuggestions(); }, threads_);
  }

  // A record copied and its id left as it was: the last record of an id,
  // which hides the others from the reader, when exactly one target no
  // record has, and no slip explains, is that id with one byte changed (a
  // copy keeps the shape of its id: 001 for 002). Told at the copy, with the
  // id it was likely meant to have, the record it hides and where that one leads.
  void CheckCopies() {
    std::vector<std::string_view> missing;
    for (const auto& part : parts_checked_) {
      const std::vector<std::string_view> targets = part->UnexplainedTargets();
      missing.insert(missing.end(), targets.begin(), targets.end());
    }
    if (missing.empty()) return;
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    // A target whose record an LF without CR runs into the line before is that LF's.
    std::set<std::string_view> merged;
    for (const std::uint32_t line : editor_.lines()) {
      for (const std::string_view record : MergedRecords(table_.line(line - 1))) merged.insert(FirstField(record));
    }
    // And the first record's id behind a byte-order mark is the mark's.
    std::erase_if(missing, [&](std::string_view target) {
      return merged.contains(target) || (!ids_.behind_mark.empty() && target == ids_.behind_mark);
    });
    std::size_t looked = 0;
    table_.ForEachMove([&](MoveTable::Move move) {
      if (move.first == move.last || looked >= kCopiesLookedAt) return;
      ++looked;
      const std::string_view id = table_.id(move.last);
      std::optional<std::string_view> meant;
      for (const std::string_view target : missing) {
        if (!OneByteChanged(target, id)) continue;
        if (meant) return;
        meant = target;
      }
      if (!meant) return;
      const std::uint32_t hidden = move.first + 1;
      Add(move.last + 1, kIdField, Severity::kError, Check::kDuplicateId,
          "this record has the id " + Quoted(id) + " of the record at line " + LineText(editor_, hidden) +
              ", which it hides from the reader; did you mean " + Quoted(*meant) + ", which no record has?");
      out_.Suggest(*meant);
      out_.Relate(RelatedPlace{kMoveTablePath, hidden, kIdField, "the record of move id " + Quoted(id) + " it hides"});
      out_.Concern(hidden);
      // What only the hidden record leads to is shut by the copy.
      ForEachEntry(MoveRecord(table_.line(move.first)), [&](const MenuEntry& e) {
        if (e.ghost || e.name.empty()) return;
        for (const std::string_view to : {e.usual, e.alternate}) {
          const std::uint32_t first = table_.Find(to);
          if (first != MoveTable::kNone) out_.Concern(table_.MoveOf(first).last + 1);
        }
      });
    });
  }
  static constexpr std::size_t kCopiesLookedAt = 256;

  // Which moves some entry leads to, each part's marked apart and then together.
  void MarkNamed() {
    std::vector<std::vector<std::uint64_t>> named(parts_, std::vector<std::uint64_t>((table_.size() + 63) / 64, 0));
    RunParts(
        parts_, [&](unsigned i) { parts_checked_[i]->MarkNamed(PartStart(i), PartStart(i + 1), named[i]); }, threads_);
    ids_.named.assign((table_.size() + 63) / 64, 0);
    for (const auto& part : named) {
      for (std::size_t w = 0; w < ids_.named.size(); ++w) ids_.named[w] |= part[w];
    }
  }

  // Reads each detail text once, in the order the table first names it, and
  // gives the records that name one that cannot be read their finding.
  void CheckDetails() {
    // The ids first, each part's in parts side by side, then in table order.
    // Each id with the first records that name it, for findings about the text.
    std::vector<TextSet> named(parts_);
    std::vector<std::vector<std::vector<std::uint32_t>>> namers(parts_);
    RunParts(
        parts_,
        [&](unsigned i) {
          // An empty line too: it is a record of move id '' (the last, perhaps), and names dm_.txt.
          for (std::uint32_t n = PartStart(i); n < PartStart(i + 1); ++n) {
            const auto [k, fresh] = named[i].Add(DetailIdOf(table_.line(n)));
            if (fresh) namers[i].emplace_back();
            if (namers[i][k].size() < kShownBy) namers[i][k].push_back(n);
          }
        },
        threads_);
    TextSet& all = details_.ids;
    std::vector<std::vector<std::uint32_t>> shown_by;
    for (unsigned i = 0; i < parts_; ++i) {
      for (std::size_t k = 0; k < named[i].texts().size(); ++k) {
        const auto [n, fresh] = all.Add(named[i].texts()[k]);
        if (fresh) shown_by.emplace_back();
        for (const std::uint32_t line : namers[i][k]) {
          if (shown_by[n].size() < kShownBy) shown_by[n].push_back(line);
        }
      }
    }
    // Each text is read as the reader reads it, so that its finding gives the
    // error the reader would show; many at once, since most are small.
    story_.Preload(all.texts(), threads_);
    details_.failure.assign(all.texts().size(), 0);
    std::map<MemoryStory::DetailStatus, std::uint16_t> boxes;  // each error's place in details_.boxes, from 1
    std::map<std::u32string, std::string_view> folded;          // each id's Windows form, to the first id of it
    for (std::size_t n = 0; n < all.texts().size(); ++n) {
      const std::string_view detail_id = all.texts()[n];
      CheckDetailName(detail_id, shown_by[n].front() + 1, folded);
      if (outside_unread_ && !InsideDetailFolder(detail_id)) {
        details_.failure[n] = DetailFacts::kUnopened;
        continue;
      }
      const MemoryStory::DetailStatus status = story_.Status(detail_id);
      if (status.shown()) {
        CheckDetailText(table_, detail_id, story_.DetailTextRef(detail_id), shown_by[n], out_);
        continue;
      }
      auto [box, fresh] = boxes.try_emplace(status, static_cast<std::uint16_t>(details_.boxes.size() + 1));
      if (fresh) {
        details_.boxes.push_back(std::string(status.too_long != 0 ? "is too long to show: " : "cannot be read: ") +
                                 DisplayText(ErrorBoxText(status.Message())));
      }
      details_.failure[n] = box->second;
      // The file's name written for its id ("dm_030.txt", "030.txt"): the id meant is what is left.
      std::string_view bare = detail_id;
      if (bare.starts_with("dm_")) bare.remove_prefix(3);
      if (bare.ends_with(kDetailPathSuffix)) bare.remove_suffix(kDetailPathSuffix.size());
      if (bare.size() != detail_id.size() && !bare.empty() && story_.Status(bare).shown()) {
        details_.meant.emplace(static_cast<std::uint32_t>(n), std::string(bare));
      }
    }
  }

  // What the detail id's file is on the other platform: on Windows, another
  // file or none; here, the file of its UTF-8 name, or one named by CP932
  // bytes that a copy to Windows may not keep.
  void CheckDetailName(std::string_view detail_id, std::uint32_t line,
                       std::map<std::u32string, std::string_view>& folded) {
    // Digits and the like, as most ids are: the same file everywhere.
    if (std::all_of(detail_id.begin(), detail_id.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '_' || c == '-'; })) {
      return;
    }
    const bool ascii = std::all_of(detail_id.begin(), detail_id.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string shown = DisplayText(DetailPath(detail_id));
    if (const std::string slip = WindowsNameSlip(detail_id); !slip.empty()) {
      Add(line, kDetailField, Severity::kWarning, Check::kWindowsName,
          "the detail text '" + shown + "' is another file on Windows, or none: " + slip);
    }
    const auto [first, fresh] = folded.try_emplace(WindowsFolded(detail_id), detail_id);
    if (!fresh) {
      Add(line, kDetailField, Severity::kWarning, Check::kWindowsCase,
          "the detail texts '" + shown + "' and '" + DisplayText(DetailPath(first->second)) +
              "' differ only in case: on Windows they are one file");
    }
    if (!ascii && story_.disk() != nullptr) {
      const std::string path = story_.disk()->Resolve(DetailPath(detail_id));
      if (const std::string other = FileSystemName(path); !other.empty()) {
        Add(line, kDetailField, Severity::kNote, Check::kUtf8Name,
            "the detail text '" + shown +
                "' has no file of its CP932 bytes here; the reader reads the file of its UTF-8 name, as a story "
                "folder copied from Windows names it");
      } else if (kNamesAreBytes && DisplayText(detail_id) != detail_id && LookUpError(path) == 0) {
        Add(line, kDetailField, Severity::kNote, Check::kCp932Name,
            "the detail text '" + shown +
                "' is a file named by its CP932 bytes, not in UTF-8 as this system names files: a copy of the "
                "folder to Windows keeps the name only where the copy reads names as CP932; named in UTF-8, the "
                "reader finds it here and on Windows");
      }
    }
  }

  // An alternate target no record has, behind an event that never ends, is
  // never taken: no reader meets it, so it is no error, whatever else it is.
  void ForgiveTargetsNeverTaken(const std::set<std::string, std::less<>>& never_ends) {
    if (!out_.MayHave(Check::kNoRecord)) return;
    for (std::size_t i = 0; i < out_.size(); ++i) {
      if (out_.check(i) != Check::kNoRecord || out_.file(i) != kMoveTablePath) continue;
      const FieldMeaning meaning = MeaningOf(out_.field(i));
      if (meaning.role != FieldRole::kAlternate) continue;
      const ByteSpan code = FieldSpan(table_, out_.line(i), EntryField(meaning.entry, FieldRole::kEvent));
      const std::string_view key = EventKey(table_.bytes().substr(code.begin, code.end - code.begin));
      if (never_ends.contains(key)) out_.Grade(i, Severity::kWarning);
    }
  }

  // A story that no reader can finish is a fault whatever a reader chooses.
  void CheckEndings() {
    for (const auto& part : parts_checked_) {
      if (part->has_ending) return;
    }
    Add(0, 0, Severity::kError, Check::kNoEnding,
        "no move ends the story: the record each move shows always has a first entry, since none has \"mend\" as "
        "its first name, so no reader can reach an ending");
  }

  // What the reader would see when first meeting each key, in table order.
  void CheckEvents() {
    std::map<std::int32_t, std::map<std::string, Place>> keys_by_number;
    std::map<std::string, KeySeen> recorded;
    std::unordered_set<std::uint32_t> depended;
    std::map<std::string, TestSeen> tested;  // in key order, each key's first test in table order
    std::unordered_set<std::uint32_t> meant;
    for (const auto& part : parts_checked_) {
      out_.Append(std::move(part->out));
      for (const KeySeen& k : part->first_keys) {
        auto& keys = keys_by_number[k.number];
        if (!keys.empty() && !keys.contains(std::string(k.key))) {
          const auto& [other, place] = *keys.begin();
          Add(k.place.line, k.place.field, Severity::kWarning, Check::kAliasedEvent,
              "event key " + Quoted(k.key) + " names event " + std::to_string(k.number) + " as " + Quoted(other) +
                  " does at line " + LineText(editor_, place.line) +
                  "; recording one form makes entries with the other no longer count it as ended");
          out_.Relate(RelatedPlace{kMoveTablePath, place.line, place.field, "event key " + Quoted(other)});
        }
        keys.try_emplace(std::string(k.key), k.place);
      }
      for (const KeySeen& k : part->recorded) recorded.try_emplace(std::string(k.key), k);
      depended.insert(part->depended.begin(), part->depended.end());
      for (const TestSeen& t : part->tested) tested.try_emplace(std::string(t.seen.key), t);
      meant.insert(part->meant.begin(), part->meant.end());
    }
    std::set<std::string, std::less<>> never_ends;
    for (const auto& [key, t] : tested) {
      if (recorded.contains(key)) continue;
      never_ends.insert(key);
      if (meant.contains(KeyWord(key))) continue;
      Add(t.seen.place.line, t.seen.place.field, Severity::kWarning, Check::kNeverRecorded,
          "event " + Quoted(key) + " is tested (" + DisplayExcerpt(t.code) + ") but no entry records " +
              Quoted(key + "e") + ", so it never ends");
    }
    if (!never_ends.empty()) ForgiveTargetsNeverTaken(never_ends);
    for (const auto& [key, k] : recorded) {
      recorded_keys_.insert(key);
      if (depended.contains(KeyWord(key))) continue;
      // Another form of the same number that a target depends on is the
      // aliasing its own finding tells of.
      const auto& aliases = keys_by_number[k.number];
      if (std::any_of(aliases.begin(), aliases.end(),
                      [&](const auto& alias) { return depended.contains(KeyWord(alias.first)); })) {
        continue;
      }
      Add(k.place.line, k.place.field, Severity::kWarning, Check::kUnusedEvent,
          "event " + Quoted(key) + " is recorded here, but no entry's alternate target depends on it");
    }
  }

  MemoryStory& story_;
  const MoveTable& table_;
  Findings& out_;
  unsigned parts_;
  const bool outside_unread_;
  std::set<std::string, std::less<>> recorded_keys_;
  unsigned threads_ = 1;
  bool lf_reported_ = false;
  DetailFacts details_;
  IdFacts ids_;
  EditorLines editor_;
  std::vector<std::unique_ptr<PartChecker>> parts_checked_;
};

}  // namespace

std::set<std::string, std::less<>> CheckStatic(MemoryStory& story, Findings& out, unsigned parts, bool outside_unread) {
  Checker checker(story, out, parts, outside_unread);
  checker.Run();
  return checker.TakeRecordedKeys();
}

std::vector<std::uint32_t> RecordsShowing(const MoveTable& table, std::string_view detail_id) {
  std::vector<std::uint32_t> lines;
  for (std::uint32_t n = 0; n < table.size() && lines.size() < kShownBy; ++n) {
    if (!table.line(n).empty() && DetailIdOf(table.line(n)) == detail_id) lines.push_back(n);
  }
  return lines;
}

void CheckDetailText(const MoveTable& table, std::string_view detail_id, std::string_view text,
                     const std::vector<std::uint32_t>& shown_by, Findings& out) {
  const std::string_view file = out.KeepFileName(DisplayText(DetailPath(detail_id)));
  if (text.starts_with(kBom)) {
    out.Add(file, 1, 0, Severity::kWarning, Check::kByteOrderMark,
            "the text starts with a byte-order mark, which the reader shows as text");
  }
  // The text as shown ends each of its lines in CR LF, and a line holds no
  // CR, so cutting it again gives the file's own lines.
  LineReader lines(text);
  std::string_view line;
  std::uint32_t lfs = 0;  // before this line: an editor's lines are that many more
  const auto on_editor_line = [&](std::uint32_t line_no) {
    if (lfs > 0) out.OnEditorLine(line_no + lfs);
  };
  for (std::uint32_t line_no = 1; lines.Next(line); ++line_no) {
    if (line.find('\n') != std::string_view::npos) {
      std::string moves;
      for (const std::uint32_t n : shown_by) moves += (moves.empty() ? "" : ", ") + Quoted(table.id(n));
      out.Add(file, line_no, 0, Severity::kWarning, Check::kLfLineEnds,
              "an LF without CR does not end a line for the reader, so the text that move" +
                  std::string(shown_by.size() > 1 ? "s " : " ") + moves +
                  " shows runs its lines together here; use CR LF");
      on_editor_line(line_no);
      for (const std::uint32_t n : shown_by) {
        out.Relate(
            RelatedPlace{kMoveTablePath, n + 1, kDetailField, "move " + Quoted(table.id(n)) + " shows this text"});
      }
    }
    if (HasInvalidCp932(line_no == 1 && line.starts_with(kBom) ? line.substr(kBom.size()) : line)) {
      out.Add(file, line_no, 0, Severity::kWarning, Check::kInvalidCp932,
              "bytes that are not valid CP932 show as \xEF\xBF\xBD");
      on_editor_line(line_no);
    }
    lfs += static_cast<std::uint32_t>(std::count(line.begin(), line.end(), '\n'));
  }
}

}  // namespace velmora
