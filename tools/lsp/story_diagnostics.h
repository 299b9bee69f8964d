#pragma once

#include "tools/lsp/text_document.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {
class Analysis;
}

namespace velmora::lsp {

// Where a story's findings go in the editor.
struct DiagnosticPlaces {
  std::string table_uri;
  const TextDocument* table = nullptr;  // the move table as the editor holds it, or nullptr
  // The editor's text and URI of a detail text, by the file a finding names;
  // nullptr for a text the server has not read.
  std::function<const TextDocument*(std::string_view file)> detail_text;
  std::function<std::string(std::string_view file)> detail_uri;
};

// The most causes published in one file: past them, errors first, the rest
// are counted in one note at the top of the file.
inline constexpr std::size_t kPublishedPerFile = 1000;

// The diagnostics of one story, by URI, as velmora-check folds its findings:
// one diagnostic per cause, the findings that follow from it as its related
// information and counted in its message, with the checker's own texts.
struct StoryDiagnostics {
  std::map<std::string, nlohmann::json> by_uri;
  // The diagnostic each cause of `current` published was, for the quick fixes that name it.
  std::unordered_map<std::uint32_t, nlohmann::json> of_finding;
};

// `current` is the analysis of the text the editor holds, without playing;
// `explored`, when there is one, the whole analysis of the text last
// explored. When `stale`, that text has changed since: its findings of
// playing are placed on the records of the same move ids now, and marked
// as from the last save; those that follow from a slip since mended go.
StoryDiagnostics DiagnosticsOf(const Analysis& current, const Analysis* explored, bool stale,
                               const DiagnosticPlaces& places);

}  // namespace velmora::lsp
