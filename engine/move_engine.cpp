/*
 * Plays a story: taking a menu entry records its event and moves to its target, whose records
 * replace the detail text, the menu and the shown names. The event table carries over between
 * moves and decides which target an entry gets. Story errors pass through to the caller.
 */
#include "engine/move_engine.h"

#include "engine/menu_entry.h"
#include "engine/move_record.h"
#include "engine/story.h"
#include "engine/window_ops.h"

namespace velmora {

MoveEngine::MoveEngine(WindowOps& window, Story& files) : window_(window), files_(files) {}

void MoveEngine::Start() {
  RecordEvent(kNoEvent);
  GoToMove(kFirstMove);
}

void MoveEngine::StartIn(const StartState& state) {
  RecordEvent(kNoEvent);
  // Adds the ending flag to the bare key, giving RecordEvent a code like one an entry would carry.
  for (const std::string& key : state.ended) RecordEvent(key + std::string(kEndingFlag));
  GoToMove(state.move);
}

void MoveEngine::TakeEntry() {
  if (window_.NamesText().empty()) return;
  const int k = window_.NamesIndex();
  // Slots past menu_count_ can hold event codes of an earlier menu, so the index is checked
  // against the count, not the array size.
  if (k < 0 || k >= menu_count_) return;
  // Copies: GoToMove rebuilds the menu they come from.
  const std::string event = data_menu_[static_cast<std::size_t>(k)].event;
  const std::string move = data_menu_[static_cast<std::size_t>(k)].move;
  // Recorded before the move, since the new menu's targets are chosen by which events have ended.
  RecordEvent(event);
  GoToMove(move);
}

void MoveEngine::GoToMove(std::string_view id) {
  // Every record with the id is applied in file order; the last one wins.
  files_.ForEachRecord(id, [this](std::string_view record) { ApplyRecord(record); });
}

void MoveEngine::ApplyRecord(std::string_view record) {
  const MoveRecord fields(record);
  // Comes first, so if the text cannot be read the throw leaves the previous menu in place.
  LoadDetail(fields.Field(static_cast<int>(kDetailField)));
  menu_count_ = BuildMenu(fields, data_menu_, [this](const MenuEntry& entry) { return EventEnded(entry.event); });
  ShowNames();
}

void MoveEngine::LoadDetail(std::string_view detail_id) { window_.SetMemoText(files_.DetailText(detail_id)); }

void MoveEngine::ShowNames() {
  window_.ClearNames();
  for (int i = 0; i < menu_count_; ++i) window_.AppendName(data_menu_[static_cast<std::size_t>(i)].name);
}

void MoveEngine::RecordEvent(std::string_view event_code) {
  // A full table shows the message and returns normally, so TakeEntry still makes its move.
  if (data_param_.RecordEvent(event_code) == EventTable::Outcome::kFull) window_.ShowMessage(kFullEventMessage);
}

bool MoveEngine::EventEnded(std::string_view event_code) const { return data_param_.EventEnded(event_code); }

// Sets the state alone; the window keeps its text and names.
void MoveEngine::Restore(const Menu& menu, int menu_count, const EventTable& events) {
  data_menu_ = menu;
  menu_count_ = menu_count;
  data_param_ = events;
}

}  // namespace velmora
