/*
 * Replays a list of choices on the story as it stands now and compares, step by step, where the
 * reader goes with where they went when the way was last agreed on. Play fills now_ with one way
 * for each step, way 0 being the start, and keeps the final screen; Divergence and both Describe
 * methods read what it left. Choose and Back change the choices and then replay, which keeps
 * choices_, now_ and agreed_ aligned by step. Play must have run before the public Describe, which
 * reads the screen as a JSON object.
 */
#include "tools/lsp/play_pane.h"

#include "display/display_text.h"
#include "display/visible_text.h"
#include "engine/memory_story.h"
#include "tools/cli/file_system.h"
#include "tools/cli/output_file.h"
#include "tools/lsp/play_here.h"
#include "tools/play/choices_file.h"
#include "tools/play/play_run.h"
#include "tools/player/player.h"
#include "tools/play/saved_file.h"
#include "tools/player/start_state.h"
#include "tools/play/transcript.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::lsp {
namespace {

using nlohmann::json;
using Record = nlohmann::ordered_json;

// A key that is missing and one that holds something other than a string both give an empty
// string, so callers can compare fields without checking for them first.
std::string Field(const Record& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer reaches into `records` and lasts only as long as that vector is left alone. It is
// null for a step that showed no screen, which callers have to allow for.
const Record* ScreenIn(const std::vector<Record>& records) {
  for (const Record& r : records) {
    if (Field(r, "type") == "screen") return &r;
  }
  return nullptr;
}

// The record a way's screen compares by: which way the reader went, not what they read there.
Record RouteOf(Record record) {
  // Without these two keys a reworded page or list does not count as a divergence, while the move,
  // the picked entry and the ended events still do. Load and Play both pass their records through
  // here, so saved and replayed ways compare alike.
  if (Field(record, "type") == "screen") {
    record.erase("text");
    record.erase("choices");
  }
  return record;
}

std::string Quoted(std::string_view text) { return "'" + PictureControls(text) + "'"; }

// "the error box '…'", "the message 'full event!!'", or "no box", for a step's records.
std::string BoxesText(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) {
    const std::string type = Field(r, "type");
    // Whatever is neither a screen nor an error counts as a message. "no box" doubles as the mark
    // for an empty result, which the public Describe tests for before adding the brackets.
    if (type == "screen") continue;
    if (!text.empty()) text += " and ";
    text += (type == "error" ? "the error box " : "the message ") + Quoted(Field(r, "text"));
  }
  return text.empty() ? "no box" : text;
}

// "events 001 and 003 ended", "event 001 ended" or "no event ended", from a screen's slots.
std::string EventsText(const Record* screen) {
  std::vector<std::string> ended;
  if (screen != nullptr && screen->contains("events")) {
    for (const Record& code : (*screen)["events"]) {
      // An empty slot stands for an event that has not ended, so only the filled ones are named.
      if (code.is_string() && !code.get_ref<const std::string&>().empty()) ended.push_back(code.get<std::string>());
    }
  }
  if (ended.empty()) return "no event ended";
  std::string text = ended.size() == 1 ? "event " : "events ";
  for (std::size_t k = 0; k < ended.size(); ++k) {
    // The last code is joined with "and", the others with commas: three codes read "events 001,
    // 002 and 003 ended".
    if (k > 0) text += k + 1 == ended.size() ? " and " : ", ";
    text += PictureControls(ended[k]);
  }
  return text + " ended";
}

// Where a way left the reader: the move shown, and the id led to when no record has it.
std::string ReachedText(const std::vector<Record>& records, const std::string& target) {
  const Record* screen = ScreenIn(records);
  const std::string move = screen != nullptr ? Field(*screen, "move") : std::string();
  // The target is the id the menu entry pointed at and the move is the one shown afterwards. They
  // differ when the entry leads to an id without a record. A way loaded from a transcript has no
  // target, so only its move is told.
  if (!target.empty() && target != move) {
    return PictureControls(target) + ", which no record has, so the reader stays at " +
           (move.empty() ? std::string("no move") : PictureControls(move));
  }
  return move.empty() ? std::string("no move") : PictureControls(move);
}

// The text as lines ending in LF alone, as a pane splits them.
std::string WithLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // CR LF is one line end, so its LF is skipped here, while a CR alone also becomes an LF:
      // "a\r\nb\rc" turns into "a\nb\nc". The line numbers in Describe come from counting LFs and
      // depend on this.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// For text that ends in LF, this count is also the number, from 0, of the line that would follow
// it.
std::size_t LineCount(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

PlayPane PlayPane::Load(const std::string& name) {
  PlayPane pane;
  pane.choices_ = ReadChoices(name + kChoicesSuffix);
  if (pane.choices_.size() > kMaxChoices) {
    throw InputError(name + kChoicesSuffix + ": " + std::to_string(pane.choices_.size()) + " choices, more than a pane replays (" +
                     std::to_string(kMaxChoices) + "): velmora-play --expect replays it");
  }
  const std::string transcript = name + kTranscriptSuffix;
  // The transcript is optional. Without one, agreed_ stays empty and the first Play agrees on
  // whatever way it goes.
  if (LookUp(transcript).kind != FileKind::kNone) {
    const GoldenTranscript golden(transcript, ReadSaved(transcript));
    pane.start_ = golden.start();
    pane.agreed_.resize(pane.choices_.size() + 1);
    // Each way counts as not taken until a record of its step turns up, so a choice that left no
    // record in the transcript is read as one that named no item.
    for (auto& way : pane.agreed_) way.taken = false;
    for (Record& record : golden.Records()) {
      const auto step = record.find("step");
      // With 3 choices there are 4 ways, steps 0 to 3; a record of step 4, or one without an
      // unsigned step, belongs to none of them and is passed over.
      if (step == record.end() || !step->is_number_unsigned() || step->get<std::size_t>() >= pane.agreed_.size()) continue;
      Way& way = pane.agreed_[step->get<std::size_t>()];
      way.taken = true;
      way.records.push_back(RouteOf(std::move(record)));
    }
  }
  pane.saved_ = name;
  return pane;
}

void PlayPane::Play(const StoryView& view) {
  std::vector<Way> ways(choices_.size() + 1);
  std::size_t at = 0;
  std::string move = start_ ? start_->move : std::string(kFirstMove);
  // The callback files each record under `at`, the step being played, so `at` has to move on
  // before the choice is taken. `move` keeps the story's own bytes of the last move shown, which
  // ScreenOf wants undecoded.
  Player player(view.story, [&](const PlayRecord& r) {
    if (r.move) move.assign(*r.move);
    ways[at].records.push_back(RouteOf(RecordJson(r)));
  });
  player.Start(start_);
  for (std::size_t k = 1; k <= choices_.size(); ++k) {
    at = k;
    // The menu is fetched before the choice is taken, because the position returned counts from 1
    // into the list the choice was made from, not into the one that follows. Position 0 means that
    // no item was named.
    const MoveEngine::Menu menu = player.engine().data_menu();
    const std::size_t position = TakeChoice(player, choices_[k - 1], static_cast<int>(k));
    ways[k].taken = position > 0;
    if (position > 0) {
      ways[k].target = DisplayText(menu[position - 1].move);
    } else {
      ways[k].why = NoItemText(choices_[k - 1], player);
    }
  }
  // The boxes the screen it ends on came with.
  json boxes = json::array();
  for (const Record& r : ways.back().records) {
    const std::string type = Field(r, "type");
    if (type != "screen") boxes.push_back({{"type", type}, {"text", Field(r, "text")}});
  }
  screen_ = ScreenOf(view, player, move, std::move(boxes));
  // now_ is replaced only once the whole replay is done, so an exception on the way leaves the
  // earlier ways in place.
  now_ = std::move(ways);
  // Only a playthrough with nothing agreed yet takes this way as the agreed one. Later plays leave
  // agreed_ alone, or a divergence would vanish as soon as it was found.
  if (agreed_.empty()) agreed_ = now_;
}

void PlayPane::Choose(const StoryView& view, std::size_t step, std::size_t position) {
  if (step > choices_.size()) {
    throw std::invalid_argument("the playthrough has " + std::to_string(choices_.size()) + " choices, not " +
                                std::to_string(step));
  }
  if (step >= kMaxChoices) throw std::invalid_argument("a pane's playthrough holds at most " + std::to_string(kMaxChoices) + " choices");
  std::vector<Choice> kept(choices_.begin(), choices_.begin() + static_cast<std::ptrdiff_t>(step));
  // After the swap `kept` holds the whole old list and choices_ the first `step` choices, so a
  // second swap brings the old list back if the entry turns out not to exist.
  std::swap(kept, choices_);
  Choice choice;
  choice.kind = Choice::Kind::kPosition;
  // The number is capped at kTooFar for taking the entry, while `text` keeps the number that was
  // asked for.
  choice.position = std::min(position, Choice::kTooFar);
  choice.text = std::to_string(position);
  choices_.push_back(std::move(choice));
  Play(view);
  if (!now_.back().taken) {
    // The reason is copied because the Play that restores the old playthrough replaces now_.
    const std::string why = now_.back().why;
    std::swap(kept, choices_);
    Play(view);
    throw std::invalid_argument("entry " + why);
  }
  // The new choice is the user's own and so is agreed on at once, while the steps before it keep
  // their agreed ways, divergences included. Choosing after step 2 of 5 leaves 3 choices and 4
  // agreed ways.
  agreed_.resize(step + 1);
  agreed_.push_back(now_.back());
}

void PlayPane::Back(const StoryView& view, std::size_t step) {
  // A step at or past the number of choices drops nothing and only replays.
  if (step < choices_.size()) choices_.resize(step);
  if (agreed_.size() > choices_.size() + 1) agreed_.resize(choices_.size() + 1);
  Play(view);
}

std::string PlayPane::Save(const StoryView& view, const std::string& name, const std::string& folder) {
  const OutputRules rules = SavedFileRules(folder);
  ReplacingFile choices_file(name + kChoicesSuffix, rules);
  ReplacingFile transcript_file(name + kTranscriptSuffix, rules);
  // Both outputs are checked before anything is played or written, so a name that cannot be opened
  // is reported first.
  if (choices_file.fd() < 0) return choices_file.Why();
  if (transcript_file.fd() < 0) return transcript_file.Why();
  std::string transcript;
  // These records go in whole, with text and choices, unlike those in now_, because the file is a
  // full transcript.
  Player player(view.story, [&](const PlayRecord& r) { transcript += JsonLine(RecordJson(r)) + '\n'; });
  player.Start(start_);
  std::string choices = ChoicesHeader(folder, start_, name);
  for (std::size_t k = 1; k <= choices_.size(); ++k) {
    const Choice& choice = choices_[k - 1];
    // A choice that names no item now is kept, and --expect counts it a step as the pane does.
    const bool taken = TakeChoice(player, choice, static_cast<int>(k)) > 0;
    choices += ChoicesLine(choice, taken ? std::optional<std::string_view>(*player.picked()) : std::nullopt);
  }
  if (std::string why = SaveBytes(choices_file, choices); !why.empty()) return why;
  if (std::string why = SaveBytes(transcript_file, transcript); !why.empty()) return why;
  // The name is kept only after both files are written. The replay then brings now_ up to this
  // view before it becomes the agreed way.
  saved_ = name;
  Play(view);
  Agree();
  return {};
}

std::string PlayPane::Describe(std::size_t step, const Way& was, const Way& now) const {
  const Record* was_screen = ScreenIn(was.records);
  const Record* now_screen = ScreenIn(now.records);
  const std::string was_picked = was_screen != nullptr ? Field(*was_screen, "picked") : std::string();
  const std::string now_picked = now_screen != nullptr ? Field(*now_screen, "picked") : std::string();
  const std::string input = step > 0 ? choices_[step - 1].text : std::string();
  std::string who;
  if (step == 0) {
    who = start_ ? "the start (" + DescribeStart(*start_) + ")" : "start-up";
  } else {
    // The entry's wording names the choice when both ways picked the same one; otherwise the typed
    // input does, as there is no single wording to show.
    who = "choice " + std::to_string(step) + " (" + (was.taken && !was_picked.empty() && was_picked == now_picked ? Quoted(was_picked) : PictureControls(input)) + ")";
  }
  const std::string was_reached = ReachedText(was.records, was.target);
  const std::string now_reached = ReachedText(now.records, now.target);
  // The tests run from the largest difference to the smallest, and the first that holds gives the
  // sentence: an entry lost, one gained, another entry, another move, other boxes, other events.
  if (was.taken && !now.taken) {
    return who + " names no item now: " + PictureControls(now.why) + "; it took " + Quoted(was_picked) + " to " + was_reached;
  }
  if (!was.taken && now.taken) {
    return who + " now takes " + Quoted(now_picked) + " to " + now_reached + "; it named no item";
  }
  if (was_picked != now_picked) {
    return who + " now takes " + Quoted(now_picked) + " to " + now_reached + "; it took " + Quoted(was_picked) + " to " + was_reached;
  }
  const std::string was_move = was_screen != nullptr ? Field(*was_screen, "move") : std::string();
  const std::string now_move = now_screen != nullptr ? Field(*now_screen, "move") : std::string();
  if (was_move != now_move) {
    return who + (step == 0 ? " now shows " : " now leads to ") + now_reached + (step == 0 ? ", it showed " : ", it led to ") + was_reached;
  }
  if (BoxesText(was.records) != BoxesText(now.records)) {
    return who + " now shows " + BoxesText(now.records) + " on the way to " + now_reached + ", it showed " + BoxesText(was.records);
  }
  if (EventsText(was_screen) != EventsText(now_screen)) {
    return who + " now leaves " + EventsText(now_screen) + " at " + now_reached + ", it left " + EventsText(was_screen);
  }
  // Reached when the ways differ only in a part of their records that none of the tests above
  // looks at.
  return who + " now goes another way at " + now_reached;
}

json PlayPane::Divergence() const {
  for (std::size_t k = 0; k < now_.size() && k < agreed_.size(); ++k) {
    // Later steps usually differ as a result of the first one, so the search stops here. Equality
    // leaves out target and why, which a transcript does not give.
    if (!(now_[k] == agreed_[k])) return {{"step", k}, {"text", Describe(k, agreed_[k], now_[k])}};
  }
  return nullptr;
}

json PlayPane::Describe() const {
  json steps = json::array();
  std::string lines;
  for (std::size_t k = 0; k < now_.size(); ++k) {
    const Way& way = now_[k];
    const Record* screen = ScreenIn(way.records);
    const bool differs = k < agreed_.size() && !(way == agreed_[k]);
    json boxes = json::array();
    for (const Record& r : way.records) {
      if (Field(r, "type") != "screen") boxes.push_back({{"type", Field(r, "type")}, {"text", Field(r, "text")}});
    }
    const std::string picked = screen != nullptr ? Field(*screen, "picked") : std::string();
    const std::string move = screen != nullptr ? Field(*screen, "move") : std::string();
    steps.push_back({{"step", k},
                     {"input", k == 0 ? json(nullptr) : json(choices_[k - 1].text)},
                     {"picked", way.taken && k > 0 ? json(picked) : json(nullptr)},
                     {"target", way.target.empty() ? json(nullptr) : json(way.target)},
                     {"move", move.empty() ? json(nullptr) : json(move)},
                     {"boxes", std::move(boxes)},
                     {"taken", way.taken},
                     {"why", way.why.empty() ? json(nullptr) : json(way.why)},
                     {"differs", differs}});
    // Both markers are two columns wide, so the step numbers line up.
    std::string line = std::string(differs ? "\xE2\x89\xA0 " : "  ") + std::to_string(k) + ". ";  // ≠
    if (k == 0) {
      line += (start_ ? "from " + DescribeStart(*start_) : std::string("start-up")) + " \xE2\x86\x92 " +  // →
              (move.empty() ? std::string("no move") : PictureControls(move));
    } else if (!way.taken) {
      line += PictureControls(way.why);
    } else {
      line += PictureControls(choices_[k - 1].text) + " " + PictureControls(picked) + " \xE2\x86\x92 " +
              ReachedText(way.records, way.target);
    }
    const std::string box_text = BoxesText(way.records);
    if (box_text != "no box") line += " [" + box_text + "]";
    lines += line + '\n';
  }
  const json divergence = Divergence();
  std::string head = "Playthrough from " + (start_ ? DescribeStart(*start_) : std::string("start-up")) + ", " +
                     std::to_string(choices_.size()) + (choices_.size() == 1 ? " choice" : " choices");
  if (saved_) head += ", saved as " + PictureControls(*saved_);
  head += '\n';
  head += divergence.is_null() ? std::string("As agreed: every choice goes the way it went.\n")
                               : "! " + divergence["text"].get<std::string>() + '\n';
  const std::string screen_text = WithLfLines(screen_.value("shown", std::string()));
  const std::size_t entries = screen_.contains("entries") ? screen_["entries"].size() : 0;
  json answer = {{"start", nullptr},
                 {"steps", std::move(steps)},
                 {"divergence", divergence},
                 {"screen", screen_},
                 {"saved", saved_ ? json(*saved_) : json(nullptr)}};
  if (start_) {
    json keys = json::array();
    for (const std::string& key : start_->ended) keys.push_back(DisplayText(key));
    answer["start"] = {{"move", DisplayText(start_->move)}, {"events", std::move(keys)}};
  }
  const std::string shown = head + lines + screen_text;
  // The head ends in LF, so its line count is the number of the line step 0 stands on, from 0.
  answer["step_line"] = LineCount(head);
  answer["entry_line"] = entries == 0 ? json(nullptr) : json(LineCount(shown) - entries);
  answer["shown"] = shown;
  return answer;
}

}  // namespace velmora::lsp
