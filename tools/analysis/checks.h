#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

enum class Severity : std::uint8_t { kNote, kWarning, kError };

// What a finding is of: one of velmora-check's checks, as checks.def lists them.
enum class Check : std::uint8_t {
#define VELMORA_CHECK_ROW(kind, name, severity, played, summary) kind,
#include "tools/analysis/checks.def"
};

// One row of the table of checks, as the SARIF rules and the authors' guide list them.
struct CheckInfo {
  Check check;
  std::string_view name;
  Severity severity;         // how its findings are reported, unless a finding says otherwise
  bool played;               // its findings come of playing every choice, not of reading the files
  std::string_view summary;  // one sentence
};

// Every check, in the order the guide gives them.
std::span<const CheckInfo> Checks();
inline constexpr std::size_t kCheckCount = 0
// NOLINTNEXTLINE(bugprone-macro-parentheses): each row is one more term of the sum
#define VELMORA_CHECK_ROW(kind, name, severity, played, summary) +1
#include "tools/analysis/checks.def"
    ;
const CheckInfo& InfoOf(Check check);
// The check's name: "no-record".
inline std::string_view NameOf(Check check) { return InfoOf(check).name; }
// The check of that name, or nothing.
std::optional<Check> FindCheck(std::string_view name);
// Whether a check's findings come of playing every choice, not of reading the files.
inline bool FoundByPlaying(Check check) { return InfoOf(check).played; }

}  // namespace velmora
