// A long run of random choices over generated stories: after every step the
// reader's invariants hold, and the heap in use stays flat over the run.
#include "engine/error.h"
#include "engine/headless_window.h"
#include "engine/memory_story.h"
#include "engine/move_engine.h"

#include "faults/fault_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif

#ifdef VELMORA_ASAN
// The sanitizer runtime's count of live heap bytes (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace velmora {
namespace {

// Bytes of heap in use right now.
std::size_t HeapInUse() {
#ifdef VELMORA_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

std::string Id(int n) {
  std::string id = std::to_string(n);
  return std::string(3 - std::min<std::size_t>(3, id.size()), '0') + id;
}

// A story of `moves` moves whose records use every form an author can get
// wrong: missing end marks, missing targets and details, repeated ids, event
// codes that end, test, overflow the table or are not numbers.
MemoryStory GeneratedStory(std::mt19937& random, int moves) {
  static const std::vector<std::string> kCodes = {"none", "003e", "003x", "010e", "011e", "abce",
                                                  " 05e", "$0Ae", "007",  "",     "001e", "-01e"};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto target = [&] { return pick(20) == 0 ? "x" + Id(pick(moves)) : Id(pick(moves)); };
  std::string table;
  std::map<std::string, std::string, std::less<>> details;
  for (int m = 0; m < moves; ++m) {
    for (int copy = pick(8) == 0 ? 2 : 1; copy > 0; --copy) {
      const std::string detail = pick(30) == 0 ? "none" + Id(m) : "d" + Id(m);
      table += Id(m) + ",," + detail + ",";
      const int entries = pick(11);
      for (int i = 0; i < entries; ++i) {
        table += ",e" + std::to_string(i) + "-" + Id(m) + "," + target() + "," + kCodes[static_cast<std::size_t>(pick(static_cast<int>(kCodes.size())))] + "," + target();
      }
      if (entries < 10 && pick(10) != 0) table += ",mend";
      table += "\r\n";
    }
    details["d" + Id(m)] = "page " + Id(m) + "\r\n" + std::string(static_cast<std::size_t>(pick(400)), 'w');
  }
  return MemoryStory(std::move(table), std::move(details));
}

void CheckInvariants(const MoveEngine& engine, const HeadlessWindow& window) {
  ASSERT_GE(engine.menu_count(), 0);
  ASSERT_LE(engine.menu_count(), MoveEngine::kMaxEntries);
  ASSERT_EQ(window.names(), testing::LiveNames(engine));
  for (const auto& slot : engine.data_param().data_param()) {
    ASSERT_TRUE(slot.code.empty() || slot.code.size() == 3);
    ASSERT_EQ(slot.state == "end", !slot.code.empty());
  }
}

TEST(Soak, HundredThousandRandomChoices) {
  constexpr int kStories = 20;
  constexpr int kChoicesPerStory = 5000;
  std::mt19937 random(5);
  std::size_t first_half_peak = 0;
  std::size_t second_half_peak = 0;
  std::size_t errors = 0;
  std::size_t moves = 0;
  for (int s = 0; s < kStories; ++s) {
    MemoryStory story = GeneratedStory(random, 150);
    HeadlessWindow window;
    MoveEngine engine(window, story);
    testing::ErrorBoxOf([&] { engine.Start(); });
    for (int c = 0; c < kChoicesPerStory; ++c) {
      // Mostly a live entry, now and then no selection or a restart.
      const int pick = static_cast<int>(random() % 12);
      const auto before = testing::Shown::Of(window, engine);
      std::string box;
      if (pick == 11) {
        box = testing::ErrorBoxOf([&] { engine.GoToMove(kFirstMove); });
      } else {
        window.Select(pick < static_cast<int>(window.names().size()) ? pick : -1);
        box = testing::ErrorBoxOf([&] { engine.TakeEntry(); });
      }
      CheckInvariants(engine, window);
      if (testing::Shown::Of(window, engine) != before) ++moves;
      if (!box.empty()) ++errors;
      if (c % 100 == 0) {
        std::size_t& peak = s < kStories / 2 ? first_half_peak : second_half_peak;
        peak = std::max(peak, HeapInUse());
      }
    }
  }
  // The run must really wander and really fail now and then.
  EXPECT_GT(moves, 25000u);
  EXPECT_GT(errors, 1000u);
  // A few bytes kept per step would be megabytes by the end.
  EXPECT_LT(second_half_peak, first_half_peak + (256u << 10))
      << "heap in use grew from " << first_half_peak << " to " << second_half_peak;
}

}  // namespace
}  // namespace velmora
