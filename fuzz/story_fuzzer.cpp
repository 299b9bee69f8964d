// A whole story and a run of choices through the move engine over an
// in-memory story. The input is sections cut at "\n%%\n": the move table, then
// detail texts (their id, a LF, their bytes), then the choices, one byte each.
// After every step: menu_count is 0 to 10 and the list shows the live names;
// a move that found a record shows that record exactly as GetField reads it;
// a move that found none, or a step that failed on its event code, changes
// nothing shown; and only the engine's own errors escape.
#include "engine/conversion_error.h"
#include "engine/get_field.h"
#include "engine/headless_window.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::MoveEngine;

using Window = velmora::HeadlessWindow;

// Counts the records a move visits and keeps the last one.
class WatchedStory : public velmora::Story {
 public:
  explicit WatchedStory(velmora::MemoryStory& inner) : inner_(inner) {}

  void ForEachRecord(std::string_view id, const RecordVisitor& visit) override {
    inner_.ForEachRecord(id, [&](std::string_view record) {
      ++visited;
      last_record = record;
      visit(record);
    });
  }
  std::string DetailText(std::string_view detail_id) override { return inner_.DetailText(detail_id); }

  int visited = 0;
  std::string last_record;

 private:
  velmora::MemoryStory& inner_;
};

std::vector<std::string_view> Sections(std::string_view input) {
  constexpr std::string_view kCut = "\n%%\n";
  std::vector<std::string_view> sections;
  for (;;) {
    const std::size_t at = input.find(kCut);
    sections.push_back(input.substr(0, at));
    if (at == std::string_view::npos) return sections;
    input.remove_prefix(at + kCut.size());
  }
}

void CheckShown(const MoveEngine& engine, const Window& window) {
  VELMORA_FUZZ_CHECK(engine.menu_count() >= 0 && engine.menu_count() <= MoveEngine::kMaxEntries);
  std::vector<std::string> live;
  for (int i = 0; i < engine.menu_count(); ++i) live.push_back(engine.data_menu()[static_cast<std::size_t>(i)].name);
  VELMORA_FUZZ_CHECK(window.names() == live);
  for (const auto& slot : engine.data_param().data_param()) {
    VELMORA_FUZZ_CHECK(slot.code.empty() || slot.code.size() == 3);
    VELMORA_FUZZ_CHECK((slot.state == "end") == !slot.code.empty());
  }
}

// The menu the record must have built, read with the reference GetField.
void CheckMenuOf(const std::string& record, const MoveEngine& engine) {
  int count = 0;
  using velmora::FieldRole;
  const auto field = [&](int i, FieldRole role) {
    return velmora::GetField(record, static_cast<int>(velmora::EntryField(i, role)));
  };
  for (int i = 1; i <= MoveEngine::kMaxEntries; ++i) {
    const std::string name = field(i, FieldRole::kName);
    if (name == velmora::kMenuEnd) break;
    const auto& entry = engine.data_menu()[static_cast<std::size_t>(i - 1)];
    VELMORA_FUZZ_CHECK(entry.name == name);
    VELMORA_FUZZ_CHECK(entry.event == field(i, FieldRole::kEvent));
    const bool ended = engine.EventEnded(entry.event);
    VELMORA_FUZZ_CHECK(entry.move == field(i, ended ? FieldRole::kAlternate : FieldRole::kUsual));
    ++count;
  }
  VELMORA_FUZZ_CHECK(engine.menu_count() == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> sections = Sections(input);
  std::map<std::string, std::string, std::less<>> details;
  for (std::size_t i = 1; i + 1 < sections.size(); ++i) {
    const std::string_view section = sections[i];
    const std::size_t lf = section.find('\n');
    const std::string_view body = lf == std::string_view::npos ? std::string_view() : section.substr(lf + 1);
    details.emplace(std::string(section.substr(0, lf)), std::string(body));
  }
  const std::string_view choices = sections.size() > 1 ? sections.back() : std::string_view();

  velmora::MemoryStory memory{std::string(sections[0]), std::move(details)};
  WatchedStory story(memory);
  Window window;
  MoveEngine engine(window, story);

  // Runs one step as the window's handler does: an error ends the step and is
  // shown; nothing else may escape.
  auto step = [&](auto&& action) {
    const Window window_before = window;
    const MoveEngine::Menu menu_before = engine.data_menu();
    const int count_before = engine.menu_count();
    const velmora::EventTable events_before = engine.data_param();
    story.visited = 0;
    bool conversion_failed = false;
    bool io_failed = false;
    try {
      action();
    } catch (const velmora::ConversionError& e) {
      VELMORA_FUZZ_CHECK(!e.message().empty());
      conversion_failed = true;
    } catch (const velmora::IoError& e) {
      VELMORA_FUZZ_CHECK(!e.message().empty());
      io_failed = true;
    }
    CheckShown(engine, window);
    const bool unchanged = window.memo() == window_before.memo() && window.names() == window_before.names() &&
                           window.selected() == window_before.selected() && engine.data_menu() == menu_before &&
                           engine.menu_count() == count_before;
    if (conversion_failed) {
      VELMORA_FUZZ_CHECK(unchanged && engine.data_param() == events_before && story.visited == 0);
    } else if (story.visited == 0) {
      VELMORA_FUZZ_CHECK(unchanged);
    } else if (!io_failed) {
      VELMORA_FUZZ_CHECK(window.selected() == -1);
      VELMORA_FUZZ_CHECK(window.memo() == memory.DetailText(velmora::GetField(story.last_record, 3)));
      CheckMenuOf(story.last_record, engine);
    }
  };

  step([&] { engine.Start(); });
  for (const char c : choices) {
    const auto pick = static_cast<std::size_t>(static_cast<unsigned char>(c) % 11);
    window.Select(pick < window.names().size() ? static_cast<int>(pick) : -1);
    step([&] { engine.TakeEntry(); });
  }
  return 0;
}
