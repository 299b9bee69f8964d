/*
 * Collects findings, puts them in order and prints them. Add keeps them as they come, and
 * WritePlain prints the order it finds, so Sort has to run between the two for sorted output.
 */
#include "tools/diagnostics.h"

#include <algorithm>
#include <ostream>

namespace velmora {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kNote:
      return "note";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      return "error";
  }
  // Reached only by a value outside the enum.
  return "note";
}

void Diagnostics::Add(std::string_view file, std::uint32_t line, std::uint32_t field, Severity severity,
                      std::string_view check, std::string text, std::string repro) {
  // `file` and `check` are stored as views, so their text must outlive this object; Keep holds
  // file names that would not.
  all_.push_back(Diagnostic{file, line, field, severity, check, std::move(text), std::move(repro)});
}

// A deque does not move its elements when it grows at the end, so views handed out earlier stay
// valid.
std::string_view Diagnostics::Keep(std::string file) { return files_.emplace_back(std::move(file)); }

void Diagnostics::Sort() {
  // Stable, so findings at the same place stay in the order they were added.
  std::stable_sort(all_.begin(), all_.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.field < b.field;
  });
}

std::size_t Diagnostics::count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(all_.begin(), all_.end(), [severity](const Diagnostic& d) { return d.severity == severity; }));
}

void Diagnostics::WritePlain(std::ostream& out) const {
  for (const Diagnostic& d : all_) {
    out << d.file << ':' << d.line << ':' << d.field << ": " << SeverityName(d.severity) << ": " << d.text << " ["
        << d.check << "]\n";
    if (!d.repro.empty()) out << "    to see it: " << d.repro << '\n';
  }
}

}  // namespace velmora
