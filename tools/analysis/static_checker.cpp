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
#include "tools/analysis/diagnostics.h"
#include "tools/analysis/editor_lines.h"
#include "tools/analysis/field_position.h"
#include "tools/analysis/listed_text.h"
#include "tools/analysis/windows_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <optional>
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
constexpr Diagnostics::TextId kUnset = ~Diagnostics::TextId{0};
// Where a finding's pattern takes the next of its parts.
const std::string kHole(1, Diagnostics::kHole);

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
  TextSet ids;
  std::vector<std::uint16_t> failure;  // by id: 0 when it reads, else 1 + its box in `boxes`
  std::vector<std::string> boxes;      // why the reader shows none, and the error box it shows instead
  bool Fails(std::uint32_t n) const { return failure[n] != 0; }
};

// What the table's ids as a whole tell the checks of each part.
struct IdFacts {
  std::array<bool, 256> bytes{};  // the bytes some move id has, which a slip may have changed into
  // The ids with a blank at an end, by the id without them ("" when several trim to it).
  std::unordered_map<std::string, std::string> blank;
  // A bit per line, set at a move's first record when some entry leads to
  // it: each part's own, then all of them together once every part is done.
  std::vector<std::uint64_t> named;
  bool Named(std::uint32_t line) const { return (named[line >> 6] >> (line & 63) & 1) != 0; }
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

  Diagnostics out;
  std::vector<KeySeen> first_keys;  // in the order first seen in this part
  std::vector<KeySeen> recorded;    // each key's first recording in this part
  std::vector<std::uint32_t> depended;
  std::vector<TestSeen> tested;      // each key's first test in this part
  std::vector<std::uint32_t> meant;  // keys recorded with the flag "E"
  bool has_ending = false;           // some record that a move shows has no entries

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           Diagnostics::TextId text) {
    out.Add(kMoveTablePath, line, field, severity, check, text);
  }
  // A text kept once per part in `slot`.
  template <typename Make>
  Diagnostics::TextId Once(Diagnostics::TextId& slot, const Make& make) {
    if (slot == kUnset) slot = out.KeepText(make());
    return slot;
  }
  // A finding whose text is the pattern `make` gives, kept once per part in
  // `slot`, with `parts` (an id, say) in its holes: a flood of them costs the
  // parts alone.
  template <typename Make>
  void AddShaped(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
                 Diagnostics::TextId& slot, const Make& make, std::initializer_list<std::string_view> parts) {
    out.Add(kMoveTablePath, line, field, severity, check, Once(slot, make), parts);
  }

  // `bytes` holds a byte from 0x80 up: plain ASCII never reaches here.
  void CheckText(std::uint32_t line, std::uint32_t field, std::string_view bytes) {
    const auto [n, fresh] = cp932_.Add(bytes);
    if (fresh) {
      cp932_text_.push_back(HasInvalidCp932(bytes)
                                ? out.KeepText("bytes that are not valid CP932 show as \xEF\xBF\xBD: " + Quoted(bytes))
                                : kUnset);
    }
    if (cp932_text_[n] != kUnset) Add(line, field, Severity::kWarning, "invalid-cp932", cp932_text_[n]);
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
    if (high == line_end || fields.count() < MoveRecord::kMaxFields) return;
    // The fields past the last one read, which an author still counts.
    const std::string_view last = fields.Field(MoveRecord::kMaxFields);
    const char* at = last.data() + last.size();
    for (std::uint32_t n = MoveRecord::kMaxFields + 1; high != line_end && at != line_end; ++n) {
      const char* const begin = at + 1;
      at = std::find(begin, line_end, ',');
      if (at <= high) continue;
      CheckText(line_no, n, std::string_view(begin, static_cast<std::size_t>(at - begin)));
      high = FirstHighByte(at, line_end);
    }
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
        Add(line_no, 0, Severity::kError, "lf-line-ends", Once(lf_text_, [] {
              return std::string(
                  "an LF without CR does not end a line for the reader, so this line runs on into the next; use CR "
                  "LF");
            }));
      } else {
        Add(line_no, 0, Severity::kError, "lf-line-ends", Once(lf_end_text_, [] {
              return std::string(
                  "an LF without CR does not end a line for the reader, so the LF at the end of this line is part of "
                  "its last field; use CR LF");
            }));
      }
    }
    const MoveRecord& fields = cut.fields;
    const Lookup* const looked = looked_.data() + cut.first;  // past the end when the record has no entries
    const std::string_view id = fields.Field(1);
    CheckTexts(line_no, line, fields);

    if (HasOuterBlank(id)) {
      AddShaped(line_no, 1, Severity::kWarning, "id-blank", id_blank_,
                [] { return "move id " + kHole + " has a blank at one end; the reader compares ids byte for byte"; },
                {Quoted(id)});
    }
    const bool superseded = table_.NextRecord(n) != MoveTable::kNone;
    if (!superseded && fields.Field(5) == kMenuEnd) has_ending = true;
    if (superseded) {
      const std::uint32_t last = table_.MoveOf(n).last;
      // A last record whose text fails to load leaves the reader on an earlier one.
      const bool last_fails = details_.Fails(*details_.ids.Find(DetailIdOf(table_.line(last))));
      const std::string quoted = Quoted(id);
      AddShaped(line_no, 1, Severity::kWarning, "duplicate-id", duplicate_[last_fails ? 1 : 0],
                [last_fails] {
                  return "move id " + kHole + " has another record at line " + kHole +
                         (last_fails ? ", whose detail text cannot be read, so the reader is left showing an earlier "
                                       "record"
                                     : ", which is what the reader shows; this record's detail text is still loaded "
                                       "on the way");
                },
                {quoted, LineText(editor_, last + 1)});
      out.Relate(RelatedPlace{kMoveTablePath, last + 1, 1, "the last record of move id " + quoted});
    }

    CheckDetail(line_no, fields.Field(static_cast<int>(kDetailField)));

    bool ended = false;
    ForEachEntry(fields, [&](const MenuEntry& entry) {
      if (ended || entry.name_field() >= limit_) return;
      const int before = entry.number - 1;  // the entries the record holds before this one
      if (entry.ghost) {
        Add(line_no, entry.name_field(), Severity::kError, "missing-mend",
            Once(missing_mend_[static_cast<std::size_t>(before)], [&] {
              return "the record ends after entry " + std::to_string(before) + " with no \"mend\": entries " +
                     std::to_string(entry.number) + " to 10 show as \"last\" and raise an error when taken";
            }));
        ended = true;
        return;
      }
      if (IsSlippedEnd(entry, fields)) {
        // The reader goes on reading entries where the author meant them to
        // end: what it then reads is not what was written as entries.
        AddShaped(line_no, entry.name_field(), Severity::kError, "misspelt-mend", misspelt_mend_[entry.number],
                  [&] {
                    return kHole + " is not \"mend\", so the reader shows it as entry " + std::to_string(entry.number) +
                           " and reads on; did you mean \"mend\"?";
                  },
                  {Quoted(entry.name)});
        out.Suggest(kMenuEnd);
        ended = true;
        return;
      }
      CheckEntry(line_no, entry, looked[2 * entry.index()].found, looked[2 * entry.index() + 1].found);
    });
    if (fields.count() == MoveRecord::kMaxFields && limit_ == kNoLimit) CheckUnread(line_no, line, fields);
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
    out.Add(kMoveTablePath, line_no, unread.front().name_field, Severity::kError, "unread-entry",
            "the reader reads ten entries; " + told + (unread.size() == 1 ? " is" : " are") + " never shown");
    std::vector<std::uint32_t> related;
    for (const UnreadEntry& e : unread) {
      for (const std::string_view to : {e.usual, e.alternate}) {
        const std::uint32_t first = table_.Find(to);
        if (first == MoveTable::kNone) continue;
        const std::uint32_t last = table_.MoveOf(first).last;
        if (std::find(related.begin(), related.end(), last) != related.end() || related.size() == 8) continue;
        related.push_back(last);
        out.Relate(RelatedPlace{kMoveTablePath, last + 1, 1, "the record of move id " + Quoted(to)});
      }
    }
  }

  void CheckDetail(std::uint32_t line_no, std::string_view detail_id) {
    const std::uint32_t n = *details_.ids.Find(detail_id);
    if (!details_.Fails(n)) return;
    const std::size_t box = details_.failure[n] - 1u;
    if (detail_texts_.empty()) detail_texts_.assign(details_.boxes.size(), kUnset);
    AddShaped(line_no, kDetailField, Severity::kError, "missing-detail", detail_texts_[box],
              [&] { return "the detail text '" + kHole + "' " + details_.boxes[box]; },
              {DisplayText(DetailPath(detail_id))});
  }

  // `usual_found` and `alternate_found`: whether a record has that id.
  void CheckEntry(std::uint32_t line_no, const MenuEntry& e, bool usual_found, bool alternate_found) {
    const int i = e.number;
    const auto entry = [i] { return "entry " + std::to_string(i); };
    if (e.name.empty()) {
      Add(line_no, e.name_field(), Severity::kWarning, "empty-name",
          Once(empty_name_[static_cast<std::size_t>(i)],
               [&] { return entry() + " has an empty name, so the reader cannot take it"; }));
      return;
    }
    if (e.usual_field() >= limit_) return;
    if (!usual_found) {
      AddShaped(line_no, e.usual_field(), Severity::kError, "no-record", no_usual_[i],
                [&] { return "no record has move id " + kHole + ": taking " + entry() + " changes nothing" + kHole; },
                {Quoted(e.usual), ""});
      Pend(e.usual, {});
    } else if (HasOuterBlank(e.usual)) {
      AddShaped(line_no, e.usual_field(), Severity::kWarning, "id-blank", target_blank_,
                [] { return "target " + kHole + " has a blank at one end"; }, {Quoted(e.usual)});
    }
    if (e.event != kNoEvent && e.event_field() < limit_) CheckEvent(line_no, e, alternate_found);
  }

  // What taking an entry with an event code does, which depends on the code's
  // bytes alone: worked out once per distinct code.
  struct EventFacts {
    bool raises = false;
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
    if (facts.raises) {
      AddShaped(line_no, e.event_field(), Severity::kError, "bad-event-code", bad_code_[i],
                [&] {
                  return "taking entry " + std::to_string(i) + " raises the error '" + kHole +
                         "': nothing is recorded and no move is made";
                },
                {facts.error});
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
      Add(line_no, event_field, Severity::kWarning, "full-event", NumberText(full_texts_, number, [number] {
            return "event number " + std::to_string(number) +
                   " is above 10: taking the entry shows \"full event!!\" and records nothing";
          }));
      return;
    }
    if (number < 1) {
      Add(line_no, event_field, Severity::kWarning, "event-below-one", NumberText(below_texts_, number, [number] {
            return "event number " + std::to_string(number) + " is below 1, so it is never recorded";
          }));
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
      AddShaped(line_no, event_field, Severity::kWarning, "flag-case", flag_case_,
                [] { return "flag 'E' records nothing; did you mean " + kHole + "?"; },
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
      AddShaped(line_no, e.alternate_field(), Severity::kNote, "same-alternate", same_alternate_[i],
                [&] {
                  return "the alternate target is the usual one, so event " + kHole + " does not change where entry " +
                         std::to_string(i) + " leads";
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
    AddShaped(line_no, e.alternate_field(), Severity::kError, "no-record", no_alternate_[i],
              [&] {
                return "no record has move id " + kHole + ": once event " + kHole + " has ended, taking entry " +
                       std::to_string(i) + " changes nothing" + kHole;
              },
              {Quoted(e.alternate), Quoted(key), ""});
    Pend(e.alternate, key);
  }

  // A target no record has, whose finding says what it was likely meant to
  // be once every part has told which moves entries lead to. Only the first
  // targets of a part are looked into, since a table may have a million such
  // targets and each costs a few hundred lookups.
  // A target with no likely meaning (most of a table's, when it has many)
  // keeps nothing for later.
  void Pend(std::string_view target, std::string_view key) {
    const auto [n, fresh] = suggested_.Add(target);
    if (n >= kSuggested) return;
    if (fresh) {
      meant_.push_back(FindSuggestion(target));
      undecided_ = undecided_ || meant_.back().among.size() > 1;
    }
    if (meant_[n].id.empty() && meant_[n].among.size() <= 1) return;
    pending_.push_back(Pending{static_cast<std::uint32_t>(out.size() - 1), n, key});
  }

 public:
  // Whether some target no record has is left to choose among ids of which
  // only one may be a move no entry leads to, once every part has run.
  bool Undecided() const { return undecided_; }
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
        out.Reword(p.finding, {Quoted(target), Meant(id)});
      } else {
        out.Reword(p.finding, {Quoted(target), Quoted(p.key), Meant(id)});
      }
      out.Suggest(p.finding, id);
      const std::uint32_t last = table_.MoveOf(table_.Find(id)).last;
      out.Relate(p.finding, RelatedPlace{kMoveTablePath, last + 1, 1, "the record of move id " + Quoted(id)});
    }
  }

 private:
  struct Pending {
    std::uint32_t finding;  // in out
    std::uint32_t target;   // in suggested_
    std::string_view key;   // the event key of an alternate target; no view for a usual one
  };
  // The id a target is a slip for, or the ids one kind of slip names, to choose among.
  struct Suggestion {
    std::string id;
    std::vector<std::string> among;
  };
  static std::string Meant(std::string_view id) {
    return id.empty() ? std::string() : "; did you mean " + Quoted(id) + "?";
  }

  // Whether no entry leads to the move of `id`, which is not the first move:
  // a move a slipped target was likely meant for.
  bool Unnamed(const std::string& id) const { return id != kFirstMove && !ids_.Named(table_.Find(id)); }

  // An id some record has that `target` is likely a slip for: the target
  // without its outer blanks, or a record's id without its own; with the
  // letter O for the digit zero (or the other way round); else one slip of
  // one kind, the likeliest kind first (neighbours swapped, a byte left
  // out, a byte too many, a byte changed). A kind counts when it names one
  // id, or one that no entry leads to among those it names, since a guess
  // among several misleads; a kind that names several ends the search.
  Suggestion FindSuggestion(std::string_view target) const {
    if (target.size() > 32) return {};
    std::string candidate(target);
    const auto has = [&](const std::string& id) { return id != target && table_.Find(id) != MoveTable::kNone; };
    const std::size_t first = candidate.find_first_not_of(' ');
    if (first != std::string::npos) {
      std::string trimmed = candidate.substr(first, candidate.find_last_not_of(' ') - first + 1);
      if (has(trimmed)) return {trimmed, {}};
      if (const auto it = ids_.blank.find(trimmed); it != ids_.blank.end() && has(it->second)) {
        return {it->second, {}};
      }
    }
    for (const auto& [from, to] : {std::pair{'O', '0'}, std::pair{'o', '0'}, std::pair{'0', 'O'}}) {
      std::string swapped = candidate;
      std::replace(swapped.begin(), swapped.end(), from, to);
      if (has(swapped)) return {swapped, {}};
    }
    std::vector<std::string> found;
    const auto offer = [&](const std::string& id) {
      if (has(id) && std::find(found.begin(), found.end(), id) == found.end()) found.push_back(id);
    };
    // What one kind of slip names: the one id, or the several to choose among.
    const auto one = [&]() -> std::optional<Suggestion> {
      if (found.empty()) return std::nullopt;
      if (found.size() == 1) return Suggestion{found.front(), {}};
      return Suggestion{{}, found};
    };
    for (std::size_t i = 0; i + 1 < candidate.size(); ++i) {
      std::swap(candidate[i], candidate[i + 1]);
      offer(candidate);
      std::swap(candidate[i], candidate[i + 1]);
    }
    if (const auto id = one()) return *id;
    for (std::size_t i = 0; i <= candidate.size(); ++i) {
      for (int c = 0; c < 256; ++c) {
        if (!ids_.bytes[static_cast<std::size_t>(c)]) continue;
        std::string added = candidate;
        added.insert(i, 1, static_cast<char>(c));
        offer(added);
      }
    }
    if (const auto id = one()) return *id;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
      std::string dropped = candidate;
      dropped.erase(i, 1);
      offer(dropped);
    }
    if (const auto id = one()) return *id;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
      for (int c = 0; c < 256; ++c) {
        if (!ids_.bytes[static_cast<std::size_t>(c)]) continue;
        std::string changed = candidate;
        changed[i] = static_cast<char>(c);
        offer(changed);
      }
    }
    return one().value_or(Suggestion{});
  }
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
  struct Recent {
    std::uint64_t word = 0;  // no code has word 0
    std::uint32_t facts = 0;
  };

  template <typename Make>
  Diagnostics::TextId NumberText(std::unordered_map<std::int32_t, Diagnostics::TextId>& texts, std::int32_t number,
                                 const Make& make) {
    auto [it, fresh] = texts.try_emplace(number, kUnset);
    if (fresh) it->second = out.KeepText(make());
    return it->second;
  }

  static std::array<Diagnostics::TextId, kMaxEntries + 1> Unset() {
    std::array<Diagnostics::TextId, kMaxEntries + 1> a;
    a.fill(kUnset);
    return a;
  }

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
  std::vector<Diagnostics::TextId> detail_texts_;  // by error box, the pattern of its findings once kept
  TextSet event_codes_;
  std::vector<EventFacts> event_facts_;
  TextSet cp932_;
  std::vector<Diagnostics::TextId> cp932_text_;
  Diagnostics::TextId lf_text_ = kUnset, lf_end_text_ = kUnset;
  // The first field of the record being checked that an LF without CR makes
  // the reader read otherwise than written.
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
  std::uint32_t limit_ = kNoLimit;
  // Patterns, by entry from 1 where they name one.
  Diagnostics::TextId id_blank_ = kUnset;
  Diagnostics::TextId target_blank_ = kUnset;
  Diagnostics::TextId flag_case_ = kUnset;
  std::array<Diagnostics::TextId, 2> duplicate_ = {kUnset, kUnset};  // the last record shown, or failing
  std::array<Diagnostics::TextId, kMaxEntries + 1> no_usual_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> no_alternate_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> bad_code_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> same_alternate_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> missing_mend_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> empty_name_ = Unset();
  std::array<Diagnostics::TextId, kMaxEntries + 1> misspelt_mend_ = Unset();
  std::unordered_map<std::int32_t, Diagnostics::TextId> full_texts_, below_texts_;
  std::vector<KeyState> key_states_;
  std::array<Recent, 64> recent_codes_{};
};

class Checker {
 public:
  Checker(MemoryStory& story, Diagnostics& out, unsigned parts)
      : story_(story), table_(story.table()), out_(out), parts_(parts) {}

  void Run() {
    CheckBytes();
    threads_ = PartsFor(table_.bytes().size(), std::size_t{1} << 20);
    if (parts_ == 0) parts_ = threads_;
    parts_ = std::clamp<unsigned>(table_.size(), 1, parts_);
    CheckDetails();
    CheckRecords();
    CheckEvents();
    CheckEndings();
  }

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string_view text) {
    out_.Add(kMoveTablePath, line, field, severity, check, text);
  }

  void CheckBytes() {
    const std::string_view bytes = table_.bytes();
    if (bytes.starts_with(kBom)) {
      Add(1, 1, Severity::kError, "byte-order-mark",
          "the table starts with a byte-order mark, which the reader takes as part of the first move id; save it "
          "without one");
    }
    if (table_.ctrl_z() != MoveTable::kNoCtrlZ && table_.unread() > 0) {
      const std::size_t at = table_.ctrl_z();
      // A Ctrl-Z after text ends that text's line; at the start of a line it is a line of its own.
      const bool line_start =
          at == 0 || bytes[at - 1] == '\r' || (bytes[at - 1] == '\n' && at >= 2 && bytes[at - 2] == '\r');
      Add(table_.size() + (line_start ? 1 : 0), 0, Severity::kWarning, "ctrl-z",
          "Ctrl-Z ends the table here: the " + std::to_string(table_.unread()) + " bytes after it are never read");
    }
    if (table_.size() == 1 && table_.line(0).find('\n') != std::string_view::npos) {
      Add(1, 0, Severity::kError, "lf-line-ends",
          "the lines end in LF alone, so the reader takes the whole table as one line; save it with CR LF line "
          "ends");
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
      Add(line, kDetailField, Severity::kWarning, "windows-name",
          "the detail text '" + shown + "' is another file on Windows, or none: " + slip);
    }
    const auto [first, fresh] = folded.try_emplace(WindowsFolded(detail_id), detail_id);
    if (!fresh) {
      Add(line, kDetailField, Severity::kWarning, "windows-case",
          "the detail texts '" + shown + "' and '" + DisplayText(DetailPath(first->second)) +
              "' differ only in case: on Windows they are one file");
    }
    if (!ascii && story_.disk() != nullptr) {
      const std::string path = story_.disk()->Resolve(DetailPath(detail_id));
      if (const std::string other = FileSystemName(path); !other.empty()) {
        Add(line, kDetailField, Severity::kNote, "utf8-name",
            "the detail text '" + shown +
                "' has no file of its CP932 bytes here; the reader reads the file of its UTF-8 name, as a story "
                "folder copied from Windows names it");
      } else if (kNamesAreBytes && DisplayText(detail_id) != detail_id && LookUpError(path) == 0) {
        Add(line, kDetailField, Severity::kNote, "cp932-name",
            "the detail text '" + shown +
                "' is a file named by its CP932 bytes, not in UTF-8 as this system names files: a copy of the "
                "folder to Windows keeps the name only where the copy reads names as CP932; named in UTF-8, the "
                "reader finds it here and on Windows");
      }
    }
  }

  // A story that no reader can finish is a fault whatever a reader chooses.
  void CheckEndings() {
    for (const auto& part : parts_checked_) {
      if (part->has_ending) return;
    }
    Add(0, 0, Severity::kError, "no-ending",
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
          Add(k.place.line, k.place.field, Severity::kWarning, "aliased-event",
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
    for (const auto& [key, t] : tested) {
      if (recorded.contains(key) || meant.contains(KeyWord(key))) continue;
      Add(t.seen.place.line, t.seen.place.field, Severity::kWarning, "never-recorded",
          "event " + Quoted(key) + " is tested (" + DisplayExcerpt(t.code) + ") but no entry records " +
              Quoted(key + "e") + ", so it never ends");
    }
    for (const auto& [key, k] : recorded) {
      if (depended.contains(KeyWord(key))) continue;
      // Another form of the same number that a target depends on is the
      // aliasing its own finding tells of.
      const auto& aliases = keys_by_number[k.number];
      if (std::any_of(aliases.begin(), aliases.end(),
                      [&](const auto& alias) { return depended.contains(KeyWord(alias.first)); })) {
        continue;
      }
      Add(k.place.line, k.place.field, Severity::kWarning, "unused-event",
          "event " + Quoted(key) + " is recorded here, but no entry's alternate target depends on it");
    }
  }

  MemoryStory& story_;
  const MoveTable& table_;
  Diagnostics& out_;
  unsigned parts_;
  unsigned threads_ = 1;
  bool lf_reported_ = false;
  DetailFacts details_;
  IdFacts ids_;
  EditorLines editor_;
  std::vector<std::unique_ptr<PartChecker>> parts_checked_;
};

}  // namespace

void CheckStatic(MemoryStory& story, Diagnostics& out, unsigned parts) { Checker(story, out, parts).Run(); }

std::vector<std::uint32_t> RecordsShowing(const MoveTable& table, std::string_view detail_id) {
  std::vector<std::uint32_t> lines;
  for (std::uint32_t n = 0; n < table.size() && lines.size() < kShownBy; ++n) {
    if (!table.line(n).empty() && DetailIdOf(table.line(n)) == detail_id) lines.push_back(n);
  }
  return lines;
}

void CheckDetailText(const MoveTable& table, std::string_view detail_id, std::string_view text,
                     const std::vector<std::uint32_t>& shown_by, Diagnostics& out) {
  const std::string_view file = out.Keep(DisplayText(DetailPath(detail_id)));
  if (text.starts_with(kBom)) {
    out.Add(file, 1, 0, Severity::kWarning, "byte-order-mark",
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
      out.Add(file, line_no, 0, Severity::kWarning, "lf-line-ends",
              "an LF without CR does not end a line for the reader, so the text that move" +
                  std::string(shown_by.size() > 1 ? "s " : " ") + moves +
                  " shows runs its lines together here; use CR LF");
      on_editor_line(line_no);
      for (const std::uint32_t n : shown_by) {
        out.Relate(RelatedPlace{kMoveTablePath, n + 1, 3, "move " + Quoted(table.id(n)) + " shows this text"});
      }
    }
    if (HasInvalidCp932(line_no == 1 && line.starts_with(kBom) ? line.substr(kBom.size()) : line)) {
      out.Add(file, line_no, 0, Severity::kWarning, "invalid-cp932",
              "bytes that are not valid CP932 show as \xEF\xBF\xBD");
      on_editor_line(line_no);
    }
    lfs += static_cast<std::uint32_t>(std::count(line.begin(), line.end(), '\n'));
  }
}

}  // namespace velmora
