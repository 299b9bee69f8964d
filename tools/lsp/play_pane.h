#pragma once

#include "engine/move_engine.h"
#include "tools/lsp/navigation.h"
#include "tools/play/choice_input.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora::lsp {

// The one command of an editor's play pane, with one argument {"uri" of a
// file of the story, "action": "open", "load", "show", "choose", "back",
// "agree", "save" or "close", and what the action takes}, answered with the
// pane (PlayPane::Describe, with the story's "uri"); the server sends the
// same as the notification kPaneNotification whenever a change of the text
// changes what the pane shows.
inline constexpr char kPaneCommand[] = "velmora.playthrough";
inline constexpr char kPaneNotification[] = "velmora/playthrough";

// A playthrough an editor keeps beside a story's text, as its play pane
// shows it: where it starts, the choices made since, and the way they went
// when last agreed on. It is played again through the reader's own player on
// the text as the editor holds it, after every change, and tells where it
// first goes another way than the agreed one.
class PlayPane {
 public:
  // Longer playthroughs are velmora-play --expect's to replay, not a pane's at every keystroke.
  static constexpr std::size_t kMaxChoices = 10'000;

  explicit PlayPane(std::optional<StartState> start = std::nullopt) : start_(std::move(start)) {}

  // A playthrough saved as NAME.choices, from the start that NAME.jsonl
  // beside it records and agreeing on the way that transcript went (on the
  // way of its first play when there is none); throws InputError.
  static PlayPane Load(const std::string& name);

  // Plays the playthrough again on the story of `view`. The first play of
  // a new playthrough agrees on the way it goes.
  void Play(const StoryView& view);
  // Takes entry `position` (from 1) of the screen after the first `step`
  // choices, whose later choices it drops; throws std::invalid_argument,
  // changing nothing, when that screen has no such entry.
  void Choose(const StoryView& view, std::size_t step, std::size_t position);
  // Keeps the first `step` choices.
  void Back(const StoryView& view, std::size_t step);
  // The way the playthrough goes now becomes the agreed one.
  void Agree() { agreed_ = now_; }

  // Saves the playthrough as NAME.choices and NAME.jsonl, as velmora-play
  // --record does in the working folder `folder`, and agrees on the way it
  // goes; empty, or why it could not.
  std::string Save(const StoryView& view, const std::string& name, const std::string& folder);

  // What the pane shows, as Play left it: {"start", "steps": [{"step",
  // "input", "picked", "target", "move", "boxes", "taken", "why",
  // "differs"}], "divergence": {"step", "text"} or null, "screen" (as
  // PlayFromHere answers), "saved", and "shown", all of it as lines to read,
  // with "step_line" and "entry_line", the lines (from 0) of step 0 and of
  // the screen's first entry}.
  nlohmann::json Describe() const;

  std::size_t size() const { return choices_.size(); }

 private:
  // What one step did: taken or not, and its records as the transcript has
  // them, a screen's text and list aside, which change what is read, not
  // which way the reader goes.
  struct Way {
    bool taken = true;
    std::vector<nlohmann::ordered_json> records;
    std::string target;  // the id the entry taken led to, decoded; empty when not known
    std::string why;     // why a choice that named no item named none

    bool operator==(const Way& other) const { return taken == other.taken && records == other.records; }
  };

  // The first step whose way differs from the agreed one, in words.
  nlohmann::json Divergence() const;
  std::string Describe(std::size_t step, const Way& was, const Way& now) const;

  std::optional<StartState> start_;
  std::vector<Choice> choices_;
  std::vector<Way> agreed_;  // by step, 0 the start; empty until the first play
  std::vector<Way> now_;
  nlohmann::json screen_;
  std::optional<std::string> saved_;
};

}  // namespace velmora::lsp
