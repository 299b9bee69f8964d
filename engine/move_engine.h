#pragma once

#include "engine/event_table.h"
#include "engine/menu_entry.h"
#include "engine/move_record.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Story;
class WindowOps;

// One menu entry of the current move.
struct TDataMenu {
  std::string name;
  std::string move;   // where taking the entry leads, fixed when the menu was built
  std::string event;  // the entry's event code

  bool operator==(const TDataMenu&) const = default;
};

// The one message of the reader's own.
inline constexpr std::string_view kFullEventMessage = "full event!!";
// The first move of every story.
inline constexpr std::string_view kFirstMove = "000";

// A state to start in that the reader reaches only by playing: a move, and
// the events ended before it, each by its key ("001"), as entries' codes
// begin. The reader's own start-up is move "000" with none.
struct StartState {
  std::string move{kFirstMove};
  std::vector<std::string> ended;

  bool operator==(const StartState&) const = default;
};

// The reader's state and rules: the current menu, the event table, and the
// moves between pages. It reads the story through `files` and shows what it
// finds through `window`; it catches no error.
class MoveEngine {
 public:
  static constexpr int kMaxEntries = velmora::kMaxEntries;
  using Menu = std::array<TDataMenu, kMaxEntries>;

  MoveEngine(WindowOps& window, Story& files);

  // What the window runs once it exists: no event, then move "000".
  void Start();
  // Starts in `state` the way a reader comes to it: each event recorded as
  // an entry that ends it records it, then the move. Only a tool starts so.
  void StartIn(const StartState& state);
  // The reader changed the choice list's selection: take that entry.
  void TakeEntry();

  void GoToMove(std::string_view id);
  void LoadDetail(std::string_view detail_id);
  void ShowNames();
  void RecordEvent(std::string_view event_code);
  bool EventEnded(std::string_view event_code) const;

  int menu_count() const { return menu_count_; }
  // Entry i (1 to 10) is data_menu()[i - 1].
  const Menu& data_menu() const { return data_menu_; }
  const EventTable& data_param() const { return data_param_; }

  // Puts the engine in a state seen before, for tools that explore a story.
  void Restore(const Menu& menu, int menu_count, const EventTable& events);

  // Rebuilds `menu` from `record` as a move does: every entry's name and
  // target emptied, then each entry of the record in turn, leading to its
  // alternate target where to_alternate(entry) says (the reader asks whether
  // its event has ended). Returns the menu's count.
  template <typename ToAlternate>
  static int BuildMenu(const MoveRecord& record, Menu& menu, ToAlternate&& to_alternate) {
    for (TDataMenu& entry : menu) {
      entry.name.clear();
      entry.move.clear();
    }
    return ForEachEntry(record, [&](const MenuEntry& from) {
      TDataMenu& entry = menu[from.index()];
      entry.name.assign(from.name);
      entry.event.assign(from.event);
      entry.move.assign(to_alternate(from) ? from.alternate : from.usual);
    });
  }

 private:
  void ApplyRecord(std::string_view record);

  WindowOps& window_;
  Story& files_;
  Menu data_menu_{};
  int menu_count_ = 0;
  EventTable data_param_;
};

}  // namespace velmora
