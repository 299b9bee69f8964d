#include "tools/static_checker.h"

#include "engine/conversion_error.h"
#include "engine/disk_story.h"
#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/event_table.h"
#include "engine/get_field.h"
#include "engine/integer_conversion.h"
#include "engine/io_error.h"
#include "engine/move_engine.h"
#include "engine/record_fields.h"
#include "engine/story_files.h"
#include "tools/diagnostics.h"
#include "tools/id_table.h"
#include "tools/id_word.h"
#include "tools/run_pieces.h"
#include "tools/view_index.h"

#include <dirent.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
constexpr std::string_view kNoEvent = "none";
constexpr Diagnostics::TextId kUnset = ~Diagnostics::TextId{0};

std::string Quoted(std::string_view bytes) { return "'" + DisplayText(bytes) + "'"; }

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

// The names in a folder, or nothing when it cannot be listed.
std::optional<std::unordered_set<std::string>> ListFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::unordered_set<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace(e->d_name);
  ::closedir(dir);
  return names;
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

// Field 3 of a non-empty record, as RecordFields would cut it.
std::string_view DetailField(std::string_view line) {
  const char* const end = line.data() + line.size();
  const auto comma = [end](const char* p) {
    return static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
  };
  const char* c1 = comma(line.data());
  const char* c2 = c1 ? comma(c1 + 1) : nullptr;
  if (c2 == nullptr) return kMissingField;
  const char* c3 = comma(c2 + 1);
  return {c2 + 1, static_cast<std::size_t>((c3 ? c3 : end) - (c2 + 1))};
}

// What every part of the table shares once the lines, ids and detail texts are known.
struct TableFacts {
  const std::vector<std::string_view>& lines;
  const IdTable& ids;
  const ViewIndex& details;
  // Per detail number, the missing-detail text, or empty when the text reads.
  const std::vector<std::string>& detail_errors;
  bool lf_reported;
};

// Checks the records of lines [begin, end) into its own findings; what needs
// the whole table (event keys, events nobody tests) it gathers for the end.
class PartChecker {
 public:
  explicit PartChecker(const TableFacts& shared) : s_(shared) {}

  // Records are taken a batch at a time: all of a batch's ids and targets are
  // looked up first, in one loop that fetches each slot well before it is
  // read, so the table's cache misses overlap instead of following one another.
  void Run(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t at = begin; at < end;) {
      const std::uint32_t stop = std::min(end, at + kBatch);
      cuts_.clear();
      looked_.clear();
      for (std::uint32_t i = at; i < stop; ++i) Cut(s_.lines[i]);
      LookUp();
      for (std::uint32_t i = at; i < stop; ++i) CheckRecord(i + 1, s_.lines[i], cuts_[i - at]);
      at = stop;
    }
  }

  Diagnostics out;
  std::vector<KeySeen> first_keys;  // in the order first seen in this part
  std::vector<KeySeen> recorded;    // each key's first recording in this part
  std::vector<std::uint32_t> depended;

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string text) {
    out.Add(kMoveTablePath, line, field, severity, check, std::move(text));
  }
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
    RecordFields fields;
    std::uint32_t first;
  };
  struct Lookup {
    std::string_view id;
    std::uint64_t word;
    const IdTable::Lines* found;
  };

  void Cut(std::string_view line) {
    const RecordFields& fields = cuts_.emplace_back(line, static_cast<std::uint32_t>(looked_.size())).fields;
    if (line.empty()) return;
    const auto look = [this](std::string_view id) { looked_.push_back(Lookup{id, WordOf(id), nullptr}); };
    for (int i = 0; i < MoveEngine::kMaxEntries; ++i) {
      const int b = 4 * i;
      if (fields.count() < b + 5 || fields.Field(b + 5) == kMenuEnd) break;
      look(fields.Field(b + 6));
      look(fields.Field(b + 8));
    }
  }

  void LookUp() {
    const std::size_t n = looked_.size();
    for (std::size_t k = 0; k < std::min(n, kAhead); ++k) s_.ids.Prefetch(looked_[k].word);
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) s_.ids.Prefetch(looked_[k + kAhead].word);
      looked_[k].found = s_.ids.Find(looked_[k].id, looked_[k].word);
    }
  }

  void CheckRecord(std::uint32_t line_no, std::string_view line, const CutRecord& cut) {
    if (line.empty()) return;
    if (!s_.lf_reported && line.find('\n') != std::string_view::npos) {
      Add(line_no, 0, Severity::kError, "lf-line-ends", Once(lf_text_, [] {
            return std::string(
                "an LF without CR does not end a line for the reader, so this line runs on into the next; use CR "
                "LF");
          }));
    }
    const RecordFields& fields = cut.fields;
    const Lookup* const looked = looked_.data() + cut.first;  // past the end when the record has no entries
    const std::string_view id = fields.Field(1);

    // Only a field holding a byte from 0x80 up can be invalid, and most
    // fields hold none: go from one such byte to the field it is in.
    const char* const line_end = line.data() + line.size();
    const char* high = FirstHighByte(line.data(), line_end);
    for (int n = 1; high != line_end && n <= fields.count(); ++n) {
      const std::string_view field = fields.Field(n);
      const char* const field_end = field.data() + field.size();
      if (field_end <= high) continue;
      CheckText(line_no, static_cast<std::uint32_t>(n), field);
      high = FirstHighByte(field_end, line_end);
    }
    if (high != line_end) {
      const std::string_view last = fields.Field(RecordFields::kMaxFields);
      const auto end = static_cast<std::size_t>(last.data() + last.size() - line.data());
      CheckText(line_no, RecordFields::kMaxFields + 1, line.substr(end));
    }

    if (HasOuterBlank(id)) {
      Add(line_no, 1, Severity::kWarning, "id-blank",
          "move id " + Quoted(id) + " has a blank at one end; the reader compares ids byte for byte");
    }
    if (s_.ids.Superseded(line_no)) {
      const std::uint32_t last = s_.ids.Find(id, WordOf(id))->last;
      Add(line_no, 1, Severity::kWarning, "duplicate-id",
          "move id " + Quoted(id) + " has another record at line " + std::to_string(last) +
              ", which is what the reader shows; this record's detail text is still loaded on the way");
    }

    CheckDetail(line_no, fields.Field(3));

    for (int i = 1; i <= MoveEngine::kMaxEntries; ++i) {
      const int b = 4 * (i - 1);
      const auto name_field = static_cast<std::uint32_t>(b + 5);
      if (fields.count() < b + 5) {
        Add(line_no, name_field, Severity::kError, "missing-mend", Once(missing_mend_[i], [i] {
              return "the record ends after entry " + std::to_string(i - 1) + " with no \"mend\": entries " +
                     std::to_string(i) + " to 10 show as \"last\" and raise an error when taken";
            }));
        break;
      }
      const std::string_view name = fields.Field(b + 5);
      if (name == kMenuEnd) break;
      CheckEntry(line_no, i, name, fields.Field(b + 6), fields.Field(b + 7), fields.Field(b + 8),
                 looked[2 * i - 2].found != nullptr, looked[2 * i - 1].found != nullptr);
    }
  }

  // `usual_found` and `alternate_found`: whether a record has that id.
  void CheckEntry(std::uint32_t line_no, int i, std::string_view name, std::string_view usual, std::string_view event,
                  std::string_view alternate, bool usual_found, bool alternate_found) {
    const int b = 4 * (i - 1);
    const auto entry = [i] { return "entry " + std::to_string(i); };
    if (name.empty()) {
      Add(line_no, static_cast<std::uint32_t>(b + 5), Severity::kWarning, "empty-name",
          Once(empty_name_[i], [&] { return entry() + " has an empty name, so the reader cannot take it"; }));
      return;
    }
    if (!usual_found) {
      Add(line_no, static_cast<std::uint32_t>(b + 6), Severity::kError, "no-record",
          "no record has move id " + Quoted(usual) + ": taking " + entry() + " changes nothing");
    } else if (HasOuterBlank(usual)) {
      Add(line_no, static_cast<std::uint32_t>(b + 6), Severity::kWarning, "id-blank",
          "target " + Quoted(usual) + " has a blank at one end");
    }
    if (event == kNoEvent) return;
    const auto event_field = static_cast<std::uint32_t>(b + 7);
    const EventFacts& facts = FactsOf(event);
    if (facts.raises) {
      Add(line_no, event_field, Severity::kError, "bad-event-code",
          "taking " + entry() + " raises the error '" + facts.error + "': nothing is recorded and no move is made");
      return;
    }
    const EventTable::Outcome outcome = facts.outcome;
    const std::string_view key = EventKey(event);
    const std::int32_t number = facts.number;
    const std::uint32_t key_word = KeyWord(key);
    if (outcome == EventTable::Outcome::kFull) {
      Add(line_no, event_field, Severity::kWarning, "full-event", NumberText(full_texts_, number, [number] {
            return "event number " + std::to_string(number) +
                   " is above 10: taking the entry shows \"full event!!\" and records nothing";
          }));
    } else if (number < 1) {
      Add(line_no, event_field, Severity::kWarning, "event-below-one", NumberText(below_texts_, number, [number] {
            return "event number " + std::to_string(number) + " is below 1, so it is never recorded";
          }));
    } else {
      std::vector<std::uint32_t>& keys = keys_by_number_[static_cast<std::size_t>(number - 1)];
      if (std::find(keys.begin(), keys.end(), key_word) == keys.end()) {
        keys.push_back(key_word);
        first_keys.push_back(KeySeen{number, key, Place{line_no, event_field}});
      }
      if (outcome == EventTable::Outcome::kRecorded &&
          std::find(recorded_words_.begin(), recorded_words_.end(), key_word) == recorded_words_.end()) {
        recorded_words_.push_back(key_word);
        recorded.push_back(KeySeen{number, key, Place{line_no, event_field}});
      }
    }
    const auto alt_field = static_cast<std::uint32_t>(b + 8);
    if (alternate != usual) {
      // Only keys numbered 1 to 10 can be recorded, so only theirs need telling apart.
      if (number >= 1 && number <= EventTable::kSlots &&
          std::find(depended.begin(), depended.end(), key_word) == depended.end()) {
        depended.push_back(key_word);
      }
      if (!alternate_found) {
        Add(line_no, alt_field, Severity::kError, "no-record",
            "no record has move id " + Quoted(alternate) + ": once event " + Quoted(key) + " has ended, taking " +
                entry() + " changes nothing");
      }
    } else {
      Add(line_no, alt_field, Severity::kNote, "same-alternate",
          "the alternate target is the usual one, so event " + Quoted(key) + " does not change where " + entry() +
              " leads");
    }
  }

  // What taking an entry with an event code does, which depends on the code's
  // bytes alone: worked out once per distinct code.
  struct EventFacts {
    bool raises = false;
    EventTable::Outcome outcome = EventTable::Outcome::kNothing;
    std::int32_t number = 0;
    std::string error;  // the error box's text, when it raises
  };
  const EventFacts& FactsOf(std::string_view event) {
    const auto [n, fresh] = event_codes_.Add(event);
    if (fresh) {
      EventFacts facts;
      try {
        // Only the outcome counts; the slots it fills are never read.
        facts.outcome = scratch_.RecordEvent(event);
        facts.number = ToInteger(EventKey(event));
      } catch (const ConversionError& e) {
        facts.raises = true;
        facts.error = ErrorText(e);
      }
      event_facts_.push_back(std::move(facts));
    }
    return event_facts_[n];
  }

  template <typename Make>
  Diagnostics::TextId NumberText(std::unordered_map<std::int32_t, Diagnostics::TextId>& texts, std::int32_t number,
                                 const Make& make) {
    auto [it, fresh] = texts.try_emplace(number, kUnset);
    if (fresh) it->second = out.KeepText(make());
    return it->second;
  }

  void CheckDetail(std::uint32_t line_no, std::string_view detail_id) {
    const std::uint32_t n = *s_.details.Find(detail_id) - 1;
    if (s_.detail_errors[n].empty()) return;
    if (detail_texts_.size() <= n) detail_texts_.resize(s_.detail_errors.size(), kUnset);
    Add(line_no, 3, Severity::kError, "missing-detail", Once(detail_texts_[n], [&] { return s_.detail_errors[n]; }));
  }

  const TableFacts& s_;
  std::vector<CutRecord> cuts_;
  std::vector<Lookup> looked_;
  EventTable scratch_;
  ViewIndex event_codes_;
  std::vector<EventFacts> event_facts_;
  ViewIndex cp932_;
  std::vector<Diagnostics::TextId> cp932_text_;
  Diagnostics::TextId lf_text_ = kUnset;
  std::array<Diagnostics::TextId, MoveEngine::kMaxEntries + 1> missing_mend_ = Unset();
  std::array<Diagnostics::TextId, MoveEngine::kMaxEntries + 1> empty_name_ = Unset();
  std::unordered_map<std::int32_t, Diagnostics::TextId> full_texts_, below_texts_;
  std::array<std::vector<std::uint32_t>, EventTable::kSlots> keys_by_number_;
  std::vector<std::uint32_t> recorded_words_;
  std::vector<Diagnostics::TextId> detail_texts_;

  static std::array<Diagnostics::TextId, MoveEngine::kMaxEntries + 1> Unset() {
    std::array<Diagnostics::TextId, MoveEngine::kMaxEntries + 1> a;
    a.fill(kUnset);
    return a;
  }
};

class Checker {
 public:
  Checker(std::string_view table, StoryFiles& files, const DiskStory* disk, Diagnostics& out, unsigned pieces)
      : table_(table), files_(files), disk_(disk), out_(out), pieces_(pieces) {}

  void Run() {
    const char* const begin = table_.data();
    if (pieces_ == 0) {
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      pieces_ = static_cast<unsigned>(std::clamp<std::size_t>(table_.size() >> 20, 1, cores));
    }
    // Ctrl-Z ends what the reader reads of the table: the first one in the
    // first part that has one.
    std::vector<const char*> first_z(pieces_, nullptr);
    RunPieces(pieces_, [&](unsigned i) {
      const std::size_t from = table_.size() / pieces_ * i;
      const std::size_t to = i + 1 == pieces_ ? table_.size() : table_.size() / pieces_ * (i + 1);
      if (to > from) first_z[i] = static_cast<const char*>(std::memchr(begin + from, '\x1A', to - from));
    });
    const auto z = std::find_if(first_z.begin(), first_z.end(), [](const char* p) { return p != nullptr; });
    ctrl_z_ = z == first_z.end() ? nullptr : *z;
    ReadLines(ctrl_z_ ? ctrl_z_ : begin + table_.size());
    ids_.Build(lines_, words_, pieces_);
    CheckBytes();
    ReadDetails();
    CheckRecords();
  }

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string text) {
    out_.Add(kMoveTablePath, line, field, severity, check, std::move(text));
  }

  // Cuts the lines as the reader does (CR ends a line and swallows one LF
  // after it), in parts that each start after a CR, and notes each detail id
  // at its first use.
  void ReadLines(const char* end) {
    const char* const begin = table_.data();
    const auto size = static_cast<std::size_t>(end - begin);
    std::vector<const char*> starts{begin};
    for (unsigned i = 1; i < pieces_; ++i) {
      const char* p = std::max(begin + size / pieces_ * i, starts.back());
      const void* cr = p == end ? nullptr : std::memchr(p, '\r', static_cast<std::size_t>(end - p));
      p = cr ? static_cast<const char*>(cr) + 1 : end;
      if (p != end && *p == '\n') ++p;
      starts.push_back(p);
    }
    starts.push_back(end);
    struct Part {
      std::vector<std::string_view> lines;
      ViewIndex details;
    };
    std::vector<Part> parts(pieces_);
    RunPieces(pieces_, [&](unsigned i) {
      Part& part = parts[i];
      part.lines.reserve(static_cast<std::size_t>(starts[i + 1] - starts[i]) / 128 + 1);
      for (const char* p = starts[i]; p < starts[i + 1];) {
        const void* found = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
        const char* cr = found ? static_cast<const char*>(found) : end;
        const std::string_view line(p, static_cast<std::size_t>(cr - p));
        part.lines.push_back(line);
        if (!line.empty()) part.details.Add(DetailField(line));
        p = cr == end ? end : cr + 1;
        if (p != end && *p == '\n') ++p;
      }
    });
    std::vector<std::size_t> offset(pieces_ + 1, 0);
    for (unsigned i = 0; i < pieces_; ++i) offset[i + 1] = offset[i] + parts[i].lines.size();
    lines_.resize(offset[pieces_]);
    words_.resize(offset[pieces_]);
    RunPieces(pieces_, [&](unsigned i) {
      for (std::size_t j = 0; j < parts[i].lines.size(); ++j) {
        lines_[offset[i] + j] = parts[i].lines[j];
        words_[offset[i] + j] = WordOf(FirstField(parts[i].lines[j]));
      }
    });
    for (const Part& part : parts) {
      for (const std::string_view id : part.details.views()) details_.Add(id);
    }
  }

  void CheckBytes() {
    if (table_.starts_with(kBom)) {
      Add(1, 1, Severity::kError, "byte-order-mark",
          "the table starts with a byte-order mark, which the reader takes as part of the first move id; save it "
          "without one");
    }
    if (ctrl_z_ != nullptr) {
      const auto at = static_cast<std::size_t>(ctrl_z_ - table_.data());
      if (at + 1 < table_.size()) {
        // A Ctrl-Z after text ends that text's line; at the start of a line it is a line of its own.
        const bool line_start =
            at == 0 || table_[at - 1] == '\r' || (table_[at - 1] == '\n' && at >= 2 && table_[at - 2] == '\r');
        Add(static_cast<std::uint32_t>(lines_.size() + (line_start ? 1 : 0)), 0, Severity::kWarning, "ctrl-z",
            "Ctrl-Z ends the table here: the " + std::to_string(table_.size() - at - 1) +
                " bytes after it are never read");
      }
    }
    if (lines_.size() == 1 && lines_[0].find('\n') != std::string_view::npos) {
      Add(1, 0, Severity::kError, "lf-line-ends",
          "the lines end in LF alone, so the reader takes the whole table as one line; save it with CR LF line "
          "ends");
      lf_reported_ = true;
    }
  }

  // Whether the detail file for `detail_id` is known to be missing without opening it.
  bool KnownMissing(std::string_view detail_id) {
    if (disk_ == nullptr || detail_id.find('/') != std::string_view::npos ||
        detail_id.find('\0') != std::string_view::npos) {
      return false;
    }
    if (!listed_) {
      listed_ = true;
      folder_ = ListFolder(disk_->Resolve(kDetailPathPrefix.substr(0, kDetailPathPrefix.rfind('/') + 1)));
    }
    if (!folder_) return false;
    std::string name = DetailPath(detail_id);
    return !folder_->contains(name.substr(name.rfind('/') + 1));
  }

  // Reads each detail text once, in the order of first use, before the
  // records are checked side by side.
  void ReadDetails() {
    std::string missing_message;
    detail_errors_.resize(details_.views().size());
    for (std::size_t n = 0; n < details_.views().size(); ++n) {
      const std::string_view detail_id = details_.views()[n];
      std::string error;
      if (KnownMissing(detail_id)) {
        if (missing_message.empty()) {
          missing_message =
              DisplayText(ErrorBoxText(IoError::FromErrno(ENOENT, disk_->Resolve(DetailPath(detail_id))).message()));
        }
        error = missing_message;
      } else {
        try {
          CheckDetailText(detail_id, files_.DetailText(detail_id));
        } catch (const IoError& e) {
          error = ErrorText(e);
        }
      }
      if (!error.empty()) {
        detail_errors_[n] = "the detail text '" + DisplayText(DetailPath(detail_id)) + "' cannot be read: " + error;
      }
    }
  }

  void CheckDetailText(std::string_view detail_id, std::string_view text) {
    const std::string_view file = out_.Keep(DisplayText(DetailPath(detail_id)));
    if (text.starts_with(kBom)) {
      out_.Add(file, 1, 0, Severity::kWarning, "byte-order-mark",
               "the text starts with a byte-order mark, which the reader shows as text");
    }
    std::uint32_t line_no = 0;
    while (!text.empty()) {
      const std::size_t end = text.find("\r\n");
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
      ++line_no;
      if (line.find('\n') != std::string_view::npos) {
        out_.Add(file, line_no, 0, Severity::kWarning, "lf-line-ends",
                 "an LF without CR does not end a line for the reader; use CR LF");
      }
      if (HasInvalidCp932(line)) {
        out_.Add(file, line_no, 0, Severity::kWarning, "invalid-cp932",
                 "bytes that are not valid CP932 show as \xEF\xBF\xBD");
      }
    }
  }

  void CheckRecords() {
    const TableFacts shared{lines_, ids_, details_, detail_errors_, lf_reported_};
    const unsigned pieces = static_cast<unsigned>(std::clamp<std::size_t>(lines_.size(), 1, pieces_));
    std::vector<std::unique_ptr<PartChecker>> parts;
    for (unsigned i = 0; i < pieces; ++i) parts.push_back(std::make_unique<PartChecker>(shared));
    const std::size_t n = lines_.size();
    RunPieces(pieces, [&](unsigned i) {
      parts[i]->Run(static_cast<std::uint32_t>(n * i / pieces), static_cast<std::uint32_t>(n * (i + 1) / pieces));
    });

    // What the reader would see when first meeting each key, in table order.
    std::map<std::int32_t, std::map<std::string, Place>> keys_by_number;
    std::map<std::string, Place> recorded;
    std::unordered_set<std::uint32_t> depended;
    for (const auto& part : parts) {
      out_.Append(std::move(part->out));
      for (const KeySeen& k : part->first_keys) {
        auto& keys = keys_by_number[k.number];
        if (!keys.empty() && !keys.contains(std::string(k.key))) {
          const auto& [other, place] = *keys.begin();
          Add(k.place.line, k.place.field, Severity::kWarning, "aliased-event",
              "event key " + Quoted(k.key) + " names event " + std::to_string(k.number) + " as " + Quoted(other) +
                  " does at line " + std::to_string(place.line) +
                  "; recording one form makes entries with the other no longer count it as ended");
        }
        keys.try_emplace(std::string(k.key), k.place);
      }
      for (const KeySeen& k : part->recorded) recorded.try_emplace(std::string(k.key), k.place);
      depended.insert(part->depended.begin(), part->depended.end());
    }
    for (const auto& [key, place] : recorded) {
      if (depended.contains(KeyWord(key))) continue;
      Add(place.line, place.field, Severity::kWarning, "unused-event",
          "event " + Quoted(key) + " is recorded here, but no entry's alternate target depends on it");
    }
  }

  std::string_view table_;
  StoryFiles& files_;
  const DiskStory* disk_;
  Diagnostics& out_;
  unsigned pieces_;

  const char* ctrl_z_ = nullptr;
  std::vector<std::string_view> lines_;
  std::vector<std::uint64_t> words_;  // each line's move id as WordOf gives it
  IdTable ids_;
  ViewIndex details_;
  std::vector<std::string> detail_errors_;
  bool lf_reported_ = false;
  bool listed_ = false;
  std::optional<std::unordered_set<std::string>> folder_;
};

}  // namespace

void CheckStatic(std::string_view table, StoryFiles& files, const DiskStory* disk, Diagnostics& out, unsigned pieces) {
  Checker(table, files, disk, out, pieces).Run();
}

}  // namespace velmora
