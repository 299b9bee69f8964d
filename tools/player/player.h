#pragma once

#include "engine/headless_window.h"
#include "engine/move_engine.h"
#include "engine/story.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class EventTable;

// One thing the reader is shown, as velmora-play reports it. Texts from the
// story are its CP932 bytes; `input` is the input line as typed.
struct PlayRecord {
  enum class Type { kScreen, kMessage, kError };
  Type type = Type::kScreen;
  // The text area's whole text, the message, or the error box's text.
  std::string_view text;
  // A screen's list, its selected position (-1 for none) and the event table.
  const std::vector<std::string>* choices = nullptr;
  int selected = -1;
  const EventTable* events = nullptr;
  int step = 0;                            // 0 for start-up, else the choice's number from 1
  std::optional<std::string_view> input;   // the choice as its line wrote it
  std::optional<std::string_view> picked;  // the name of the entry taken
  std::optional<std::string_view> move;    // the id of the record applied last
  // The state the run started in, on its first record, when it was not start-up's.
  const StartState* from = nullptr;
};

// The reader's start-up and choices against a headless window; each screen,
// message and error box goes to `sink` as it happens.
class Player {
 public:
  using Sink = std::function<void(const PlayRecord&)>;

  Player(Story& files, Sink sink);

  // Start-up, or the start in `state` when there is one, then the first screen.
  void Start(const std::optional<StartState>& state = std::nullopt);
  // The reader picks item `position` (from 1) of the list, as choice `step`
  // written `input`. False, with nothing changed, when the list has no such item.
  bool Choose(std::size_t position, int step, std::string_view input);
  // The position (from 1) of the first item whose name reads `name` once
  // decoded, or 0 when none does.
  std::size_t Find(std::string_view name) const;

  const HeadlessWindow& window() const { return window_; }
  const MoveEngine& engine() const { return engine_; }
  // The name of the entry taken last, as the story has it.
  const std::optional<std::string>& picked() const { return picked_; }
  // How many error boxes the run has shown.
  int error_boxes() const { return error_boxes_; }

 private:
  // The story as the engine reads it, noting the id of each record it applies in full.
  class TrackingStory : public Story {
   public:
    explicit TrackingStory(Story& inner) : inner_(inner) {}
    void ForEachRecord(std::string_view id, const RecordVisitor& visit) override;
    std::string DetailText(std::string_view detail_id) override { return inner_.DetailText(detail_id); }

    std::optional<std::string> applied;

   private:
    Story& inner_;
  };

  void Run(const std::function<void()>& step);
  void Emit(PlayRecord::Type type, std::string_view text);

  Sink sink_;
  TrackingStory files_;
  HeadlessWindow window_;
  MoveEngine engine_;
  std::vector<std::string> choices_;  // the list as the last screen record showed it
  int step_ = 0;
  std::string input_;
  std::optional<std::string> picked_;
  std::optional<StartState> from_;
  bool from_told_ = false;  // whether a record has carried from_
  int error_boxes_ = 0;
};

}  // namespace velmora
