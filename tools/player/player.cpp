/*
 * Runs engine steps and turns what they show into PlayRecords for the sink. Messages reach Emit
 * through the window's callback during a step; Run then emits an error box, if there was one, and
 * the screen. The story is wrapped to note the last record applied, which gives each PlayRecord
 * its move. Records point into the player's own members, so a sink must copy what it keeps.
 */
#include "tools/player/player.h"

#include "display/display_text.h"
#include "display/error_text.h"
#include "engine/error.h"

namespace velmora {

void Player::TrackingStory::ForEachRecord(std::string_view id, const RecordVisitor& visit) {
  inner_.ForEachRecord(id, [&](std::string_view record) {
    visit(record);
    // Only once the record is shown: a detail text that fails leaves the move before it.
    applied.emplace(id);
  });
}

Player::Player(Story& files, Sink sink)
    : sink_(std::move(sink)),
      files_(files),
      window_([this](std::string_view text) { Emit(PlayRecord::Type::kMessage, text); }),
      engine_(window_, files_) {}

void Player::Run(const std::function<void()>& step) {
  if (const std::optional<ErrorBox> box = RunGuarded(step)) {
    ++error_boxes_;
    Emit(PlayRecord::Type::kError, box->text);
  }
  Emit(PlayRecord::Type::kScreen, window_.memo());
}

void Player::Start(const std::optional<StartState>& state) {
  from_ = state;
  if (from_) {
    Run([this] { engine_.StartIn(*from_); });
  } else {
    Run([this] { engine_.Start(); });
  }
}

bool Player::Choose(std::size_t position, int step, std::string_view input) {
  // Zero must be refused before the subtraction below, as the position is unsigned.
  if (position < 1 || position > window_.name_count()) return false;
  window_.Select(static_cast<int>(position - 1));
  // These are set before Run because the records emitted during the step already carry them.
  step_ = step;
  input_.assign(input);
  picked_ = window_.name(position - 1);
  Run([this] { engine_.TakeEntry(); });
  return true;
}

std::size_t Player::Find(std::string_view name) const {
  for (std::size_t i = 0; i < window_.name_count(); ++i) {
    if (DisplayText(window_.name(i)) == name) return i + 1;
  }
  return 0;
}

void Player::Emit(PlayRecord::Type type, std::string_view text) {
  PlayRecord record;
  record.type = type;
  record.text = text;
  if (type == PlayRecord::Type::kScreen) {
    choices_ = window_.names();
    record.choices = &choices_;
    record.selected = window_.selected();
    record.events = &engine_.data_param();
  }
  record.step = step_;
  if (step_ > 0) {
    record.input = input_;
    record.picked = *picked_;
  }
  if (files_.applied) record.move = *files_.applied;
  // The first record carries the start whatever its type, so a message shown before the first
  // screen takes it.
  if (from_ && !from_told_) {
    record.from = &*from_;
    from_told_ = true;
  }
  sink_(record);
}

}  // namespace velmora
