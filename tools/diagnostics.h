#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class Severity : std::uint8_t { kNote, kWarning, kError };

// One finding, in the compilers' form FILE:LINE:FIELD. Line 0 stands for the
// whole file and field 0 for the whole line.
struct Diagnostic {
  std::string_view file;  // the path as the reader names it
  std::uint32_t line = 0;
  std::uint32_t field = 0;
  Severity severity = Severity::kNote;
  std::string_view check;
  std::string text;   // UTF-8
  std::string repro;  // a shell line that shows the finding in velmora-play, or empty
};

// The findings of one run, printed sorted by file, line and field.
class Diagnostics {
 public:
  void Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity, std::string_view check,
           std::string text, std::string repro = {});

  // A file name that lives as long as this object.
  std::string_view Keep(std::string file);

  void Sort();
  const std::vector<Diagnostic>& all() const { return all_; }
  std::size_t count(Severity severity) const;
  bool has_errors() const { return count(Severity::kError) > 0; }

  // One line per finding, plus an indented line with its reproduction.
  void WritePlain(std::ostream& out) const;

 private:
  std::vector<Diagnostic> all_;
  std::deque<std::string> files_;
};

std::string_view SeverityName(Severity severity);

}  // namespace velmora
