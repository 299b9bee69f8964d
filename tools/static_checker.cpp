#include "tools/static_checker.h"

#include "engine/conversion_error.h"
#include "engine/disk_story.h"
#include "engine/error_box_text.h"
#include "engine/event_table.h"
#include "engine/integer_conversion.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"
#include "engine/move_engine.h"
#include "engine/record_fields.h"
#include "engine/story_files.h"
#include "tools/diagnostics.h"
#include "engine/display_text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNoEvent = "none";

std::string Quoted(std::string_view bytes) { return "'" + DisplayText(bytes) + "'"; }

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

struct IdInfo {
  std::uint32_t first = 0;  // line numbers from 1
  std::uint32_t last = 0;
};

struct Place {
  std::uint32_t line;
  std::uint32_t field;
};

class Checker {
 public:
  Checker(std::string_view table, StoryFiles& files, const DiskStory* disk, Diagnostics& out)
      : table_(table), files_(files), disk_(disk), out_(out) {}

  void Run() {
    ReadLines();
    CheckBytes();
    for (std::uint32_t i = 0; i < lines_.size(); ++i) CheckRecord(i + 1, lines_[i]);
    CheckEvents();
  }

 private:
  void Add(std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check, std::string text) {
    out_.Add(kMoveTablePath, line, field, severity, check, std::move(text));
  }

  void ReadLines() {
    LineReader reader(table_);
    std::string_view line;
    while (reader.Next(line)) {
      // A last line with no line end comes from the reader's own buffer.
      if (line.data() < table_.data() || line.data() > table_.data() + table_.size()) {
        last_line_.assign(line);
        line = last_line_;
      }
      lines_.push_back(line);
    }
    ids_.reserve(lines_.size());
    for (std::uint32_t i = 0; i < lines_.size(); ++i) {
      IdInfo& info = ids_[FirstField(lines_[i])];
      if (info.first == 0) info.first = i + 1;
      info.last = i + 1;
    }
  }

  void CheckBytes() {
    if (table_.starts_with(kBom)) {
      Add(1, 1, Severity::kError, "byte-order-mark",
          "the table starts with a byte-order mark, which the reader takes as part of the first move id; save it "
          "without one");
    }
    if (const void* z = std::memchr(table_.data(), '\x1A', table_.size())) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(z) - table_.data());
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

  void CheckText(std::uint32_t line, std::uint32_t field, std::string_view bytes) {
    if (IsAscii(bytes)) return;
    auto [it, fresh] = cp932_.try_emplace(bytes, false);
    if (fresh) it->second = HasInvalidCp932(bytes);
    if (it->second) {
      Add(line, field, Severity::kWarning, "invalid-cp932",
          "bytes that are not valid CP932 show as \xEF\xBF\xBD: " + Quoted(bytes));
    }
  }

  bool HasRecord(std::string_view id) const { return ids_.contains(id); }

  void CheckRecord(std::uint32_t line_no, std::string_view line) {
    if (line.empty()) return;
    if (!lf_reported_ && line.find('\n') != std::string_view::npos) {
      Add(line_no, 0, Severity::kError, "lf-line-ends",
          "an LF without CR does not end a line for the reader, so this line runs on into the next; use CR LF");
    }
    const RecordFields fields(line);
    for (int n = 1; n <= fields.count(); ++n) CheckText(line_no, static_cast<std::uint32_t>(n), fields.Field(n));
    if (fields.count() == RecordFields::kMaxFields) {
      const std::string_view last = fields.Field(RecordFields::kMaxFields);
      const auto end = static_cast<std::size_t>(last.data() + last.size() - line.data());
      CheckText(line_no, RecordFields::kMaxFields + 1, line.substr(end));
    }

    const std::string_view id = fields.Field(1);
    if (HasOuterBlank(id)) {
      Add(line_no, 1, Severity::kWarning, "id-blank",
          "move id " + Quoted(id) + " has a blank at one end; the reader compares ids byte for byte");
    }
    const IdInfo& info = ids_.at(id);
    if (info.last != line_no) {
      Add(line_no, 1, Severity::kWarning, "duplicate-id",
          "move id " + Quoted(id) + " has another record at line " + std::to_string(info.last) +
              ", which is what the reader shows; this record's detail text is still loaded on the way");
    }

    CheckDetail(line_no, fields.Field(3));

    for (int i = 1; i <= MoveEngine::kMaxEntries; ++i) {
      const int b = 4 * (i - 1);
      const auto name_field = static_cast<std::uint32_t>(b + 5);
      if (fields.count() < b + 5) {
        Add(line_no, name_field, Severity::kError, "missing-mend",
            "the record ends after entry " + std::to_string(i - 1) +
                " with no \"mend\": entries " + std::to_string(i) +
                " to 10 show as \"last\" and raise an error when taken");
        break;
      }
      const std::string_view name = fields.Field(b + 5);
      if (name == kMenuEnd) break;
      CheckEntry(line_no, i, name, fields.Field(b + 6), fields.Field(b + 7), fields.Field(b + 8));
    }
  }

  void CheckEntry(std::uint32_t line_no, int i, std::string_view name, std::string_view usual, std::string_view event,
                  std::string_view alternate) {
    const int b = 4 * (i - 1);
    const std::string entry = "entry " + std::to_string(i);
    if (name.empty()) {
      Add(line_no, static_cast<std::uint32_t>(b + 5), Severity::kWarning, "empty-name",
          entry + " has an empty name, so the reader cannot take it");
      return;
    }
    if (!HasRecord(usual)) {
      Add(line_no, static_cast<std::uint32_t>(b + 6), Severity::kError, "no-record",
          "no record has move id " + Quoted(usual) + ": taking " + entry + " changes nothing");
    } else if (HasOuterBlank(usual)) {
      Add(line_no, static_cast<std::uint32_t>(b + 6), Severity::kWarning, "id-blank",
          "target " + Quoted(usual) + " has a blank at one end");
    }
    if (event == kNoEvent) return;
    const auto event_field = static_cast<std::uint32_t>(b + 7);
    EventTable scratch;
    EventTable::Outcome outcome;
    try {
      outcome = scratch.RecordEvent(event);
    } catch (const ConversionError& e) {
      Add(line_no, event_field, Severity::kError, "bad-event-code",
          "taking " + entry + " raises the error '" + DisplayText(ErrorBoxText(e.message())) +
              "': nothing is recorded and no move is made");
      return;
    }
    const std::string_view key = EventKey(event);
    const std::int32_t number = ToInteger(key);
    if (outcome == EventTable::Outcome::kFull) {
      Add(line_no, event_field, Severity::kWarning, "full-event",
          "event number " + std::to_string(number) +
              " is above 10: taking the entry shows \"full event!!\" and records nothing");
    } else if (number < 1) {
      Add(line_no, event_field, Severity::kWarning, "event-below-one",
          "event number " + std::to_string(number) + " is below 1, so it is never recorded");
    } else {
      auto& keys = keys_by_number_[number];
      if (!keys.empty() && !keys.contains(std::string(key))) {
        const auto& [other, place] = *keys.begin();
        Add(line_no, event_field, Severity::kWarning, "aliased-event",
            "event key " + Quoted(key) + " names event " + std::to_string(number) + " as " + Quoted(other) +
                " does at line " + std::to_string(place.line) +
                "; recording one form makes entries with the other no longer count it as ended");
      }
      keys.try_emplace(std::string(key), Place{line_no, event_field});
      if (outcome == EventTable::Outcome::kRecorded) recorded_.try_emplace(std::string(key), Place{line_no, event_field});
    }
    const auto alt_field = static_cast<std::uint32_t>(b + 8);
    if (alternate != usual) {
      depended_.emplace(key);
      if (!HasRecord(alternate)) {
        Add(line_no, alt_field, Severity::kError, "no-record",
            "no record has move id " + Quoted(alternate) + ": once event " + Quoted(key) + " has ended, taking " +
                entry + " changes nothing");
      }
    } else {
      Add(line_no, alt_field, Severity::kNote, "same-alternate",
          "the alternate target is the usual one, so event " + Quoted(key) + " does not change where " + entry +
              " leads");
    }
  }

  void CheckEvents() {
    for (const auto& [key, place] : recorded_) {
      if (depended_.contains(key)) continue;
      Add(place.line, place.field, Severity::kWarning, "unused-event",
          "event " + Quoted(key) + " is recorded here, but no entry's alternate target depends on it");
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

  void CheckDetail(std::uint32_t line_no, std::string_view detail_id) {
    auto [it, fresh] = details_.try_emplace(detail_id);
    if (fresh) {
      if (KnownMissing(detail_id)) {
        if (missing_message_.empty()) {
          missing_message_ = DisplayText(ErrorBoxText(IoError::FromErrno(ENOENT, disk_->Resolve(DetailPath(detail_id))).message()));
        }
        it->second = missing_message_;
      } else {
        try {
          CheckDetailText(detail_id, files_.DetailText(detail_id));
        } catch (const IoError& e) {
          it->second = DisplayText(ErrorBoxText(e.message()));
        }
      }
    }
    if (!it->second.empty()) {
      Add(line_no, 3, Severity::kError, "missing-detail",
          "the detail text '" + DisplayText(DetailPath(detail_id)) + "' cannot be read: " + it->second);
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

  std::string_view table_;
  StoryFiles& files_;
  const DiskStory* disk_;
  Diagnostics& out_;

  std::vector<std::string_view> lines_;
  std::string last_line_;
  std::unordered_map<std::string_view, IdInfo> ids_;
  bool lf_reported_ = false;
  std::unordered_map<std::string_view, bool> cp932_;
  // Per detail id, the error box text of reading it, or empty when it reads.
  std::unordered_map<std::string_view, std::string> details_;
  bool listed_ = false;
  std::optional<std::unordered_set<std::string>> folder_;
  std::string missing_message_;
  std::map<std::int32_t, std::map<std::string, Place>> keys_by_number_;
  std::map<std::string, Place> recorded_;
  std::unordered_set<std::string> depended_;
};

}  // namespace

void CheckStatic(std::string_view table, StoryFiles& files, const DiskStory* disk, Diagnostics& out) {
  Checker(table, files, disk, out).Run();
}

}  // namespace velmora
