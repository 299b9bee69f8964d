// velmora-play's own runs (RunSession and RunExpect, what its main calls) on a
// story laid out on disk: a session at the terminal that records its choices,
// then the recording replayed. Whatever the files hold, each run ends with a
// status its --help names, and a recording replays as it was made.
#include "tools/play/expect.h"
#include "tools/play/play_run.h"
#include "tools/play/session.h"
#include "tools/play/start_state.h"

#include "disk_story_input.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// Choices as a reader might type them: positions, names and nonsense.
constexpr char kChoices[] = "1\n2\n=Go\n1\n10\n0\n3\n=\n# a comment\n1  # first\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = velmora::fuzz::LayOut(data, size);
  velmora::PlaySettings settings;
  settings.folder = folder;
  // The input's last byte picks the start and the transcript's form.
  const unsigned form = size == 0 ? 0 : data[size - 1] % 6;
  settings.format = form % 3 == 0 ? velmora::PlayFormat::kPlain
                    : form % 3 == 1 ? velmora::PlayFormat::kJson
                                    : velmora::PlayFormat::kRaw;
  settings.strict = form % 2 == 1;
  if (form >= 3) {
    auto start = velmora::ReadStartState("001", velmora::SplitKeys("001,005"));
    VELMORA_FUZZ_CHECK(start.error.empty());
    settings.start = std::move(start.state);
  }
  const std::string record = (velmora::fuzz::OutFolder() / "run").string();
  int status = 0;
  {
    const velmora::fuzz::StandardStreams typed(kChoices);
    status = velmora::RunSession(settings, record);
  }
  velmora::fuzz::CheckStatus(status);
  velmora::fuzz::CheckNoTemporaries();
  if (!std::filesystem::exists(record + ".jsonl")) return 0;
  VELMORA_FUZZ_CHECK(std::filesystem::exists(record + ".choices"));
  // The recording's own start, whatever this run was told.
  settings.start.reset();
  settings.strict = false;
  const velmora::fuzz::StandardStreams quiet;
  VELMORA_FUZZ_CHECK(velmora::RunExpect(settings, velmora::fuzz::OutFolder().string(), false) == 0);
  return 0;
}
