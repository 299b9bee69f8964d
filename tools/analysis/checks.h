#pragma once

#include <span>
#include <string_view>

namespace velmora {

enum class Severity : unsigned char;

// One of velmora-check's checks, as the SARIF rules and the authors' guide
// list them.
struct CheckInfo {
  std::string_view name;
  Severity severity;         // how its findings are reported, unless a finding says otherwise
  std::string_view summary;  // one sentence
};

// Every check, in the order the guide gives them.
std::span<const CheckInfo> Checks();
// The check of that name, or nullptr.
const CheckInfo* FindCheck(std::string_view name);
// Whether a check's findings come of playing every choice, not of reading the files.
bool FoundByPlaying(std::string_view name);

}  // namespace velmora
