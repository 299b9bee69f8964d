#include "tools/analysis/checks.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr std::array<CheckInfo, kCheckCount> kChecks = {{
#define VELMORA_CHECK_ROW(kind, name, severity, played, summary) {Check::kind, name, Severity::severity, played, summary},
#include "tools/analysis/checks.def"
}};

}  // namespace

std::span<const CheckInfo> Checks() { return kChecks; }

const CheckInfo& InfoOf(Check check) { return kChecks[static_cast<std::size_t>(check)]; }

std::optional<Check> FindCheck(std::string_view name) {
  const auto it = std::find_if(kChecks.begin(), kChecks.end(), [name](const CheckInfo& c) { return c.name == name; });
  if (it == kChecks.end()) return std::nullopt;
  return it->check;
}

}  // namespace velmora
