/*
 * Drives the move engine against a console window and writes the results to a stream as terminal
 * text, raw bytes or JSON lines. Start and Choose hand an engine method to Run, which reports a
 * thrown Error and then writes the screen. Messages take another path: the window calls back into
 * WriteMessage while a step is still running, so they precede that step's screen.
 */
#include "tools/play/player.h"

#include "engine/error.h"
#include "display/error_text.h"
#include "engine/event_table.h"
#include "display/display_text.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace velmora {
namespace {

std::string Json(const nlohmann::ordered_json& j) { return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }

}  // namespace

Player::Player(Story& files, std::ostream& out, PlayFormat format)
    : out_(out),
      format_(format),
      window_([this](std::string_view text) { WriteMessage(text); }),
      engine_(window_, files) {}

void Player::Run(void (MoveEngine::*step)()) {
  try {
    (engine_.*step)();
  } catch (const Error& e) {
    WriteError(ErrorBoxText(e.message()));
  }
  // A step that throws Error still ends in a screen, after its error line. Other exception types
  // leave Run before this.
  WriteScreen();
}

void Player::Start() { Run(&MoveEngine::Start); }

bool Player::Choose(int position) {
  // Positions count from 1 and the window's from 0, so position 3 selects index 2. The selection
  // must be made before TakeEntry runs, and a refusal returns before the engine is touched.
  if (!window_.Select(position - 1)) return false;
  Run(&MoveEngine::TakeEntry);
  return true;
}

void Player::WriteScreen() {
  const auto& names = window_.names();
  if (format_ == PlayFormat::kJson) {
    nlohmann::ordered_json choices = nlohmann::ordered_json::array();
    for (const std::string& name : names) choices.push_back(DisplayText(name));
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const TDataParam& slot : engine_.data_param().data_param()) events.push_back(DisplayText(slot.code));
    nlohmann::ordered_json screen = {{"type", "screen"}, {"text", DisplayText(window_.memo())}, {"choices", choices}};
    screen["selected"] = window_.selected() >= 0 ? nlohmann::ordered_json(window_.selected()) : nlohmann::ordered_json(nullptr);
    screen["events"] = events;
    out_ << Json(screen) << '\n';
    return;
  }
  const bool raw = format_ == PlayFormat::kRaw;
  out_ << (raw ? window_.memo() : TerminalText(window_.memo()));
  // An empty text area gets a line end as well, so the "--" rule starts a line of its own.
  if (!window_.memo().ends_with('\n')) out_ << '\n';
  out_ << "--\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out_ << "  " << i + 1 << ". " << (raw ? names[i] : DisplayText(names[i]))
         << (static_cast<int>(i) == window_.selected() ? "  <" : "") << '\n';
  }
  out_ << '\n';
  out_.flush();
}

void Player::WriteMessage(std::string_view text) {
  if (format_ == PlayFormat::kJson) {
    out_ << Json({{"type", "message"}, {"text", DisplayText(text)}}) << '\n';
  } else {
    out_ << "[message] " << (format_ == PlayFormat::kRaw ? std::string(text) : DisplayText(text)) << '\n';
  }
}

void Player::WriteError(std::string_view box_text) {
  if (format_ == PlayFormat::kJson) {
    out_ << Json({{"type", "error"}, {"text", DisplayText(box_text)}}) << '\n';
  } else {
    out_ << "[error] " << (format_ == PlayFormat::kRaw ? std::string(box_text) : DisplayText(box_text)) << '\n';
  }
}

}  // namespace velmora
