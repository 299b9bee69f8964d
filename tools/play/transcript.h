#pragma once

#include "tools/player/player.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How velmora-play writes what the reader would see.
enum class PlayFormat { kPlain, kRaw, kJson };

// A record as one line of a --json transcript: the screen's, message's or
// error's own keys, then where it happened (step, input, picked, move).
nlohmann::ordered_json RecordJson(const PlayRecord& record);
// The JSON on one line, invalid UTF-8 replaced.
std::string JsonLine(const nlohmann::ordered_json& json);

// Writes each record in one of the formats, as it comes.
class TranscriptWriter {
 public:
  TranscriptWriter(std::ostream& out, PlayFormat format) : out_(out), format_(format) {}
  void Write(const PlayRecord& record);

 private:
  std::ostream& out_;
  PlayFormat format_;
};

// A saved --json transcript held against a new run, record by record, up to
// the first difference, which it then describes for the author.
class GoldenTranscript {
 public:
  // `bytes` are the file's; throws InputError naming `path` and the line of
  // the first line that is not a record.
  GoldenTranscript(std::string path, std::string_view bytes);

  // The state the saved run started in, from its first record's "from", or
  // nothing for start-up's; throws InputError when "from" is no start.
  std::optional<StartState> start() const;

  // Whether the run's next record is the golden one; false at the first difference.
  bool Compare(const nlohmann::ordered_json& actual);
  // The run's choice `step` named no item of the list: a difference unless
  // the golden run made no record for that step either.
  bool NoChoice(int step, std::string_view input, std::string_view why);
  // The run has ended: a difference if the golden file goes on.
  bool End();

  // The difference found: "PATH:LINE: step N (input I = NAME): expected …,
  // got …", then a line for each field that differs.
  const std::string& difference() const { return difference_; }
  const std::string& path() const { return path_; }
  // The saved records, in order.
  std::vector<nlohmann::ordered_json> Records() const;

 private:
  struct Line {
    nlohmann::ordered_json record;
    std::size_t line;
  };

  std::string Where(std::size_t line) const;

  std::string path_;
  std::vector<Line> records_;
  std::size_t next_ = 0;
  std::string difference_;
};

}  // namespace velmora
