// The page's runtime: what page.js calls in the engine built as WebAssembly.
// Each call leaves the effects it wrote for the page to play.
#include "engine/error.h"
#include "web/packed_story.h"
#include "web/page_reader.h"
#include "web/story_pack.h"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <memory>
#include <string>

namespace {

std::unique_ptr<velmora::PackedStory> story;
std::unique_ptr<velmora::PageReader> reader;
// What the page plays when the story itself cannot be read.
velmora::PageWindow no_story;
std::string shown;

velmora::PageWindow& Window() { return reader ? reader->window() : no_story; }

}  // namespace

extern "C" {

// Takes the packed story, `size` bytes at `bytes` (which the page frees).
// False, with an error box among the effects, when they are not a pack.
EMSCRIPTEN_KEEPALIVE bool velmora_open(const char* bytes, std::size_t size) {
  reader.reset();
  no_story.ClearEffects();
  const auto box = velmora::RunGuarded(
      [&] { story = std::make_unique<velmora::PackedStory>(velmora::Unpack(std::string_view(bytes, size))); });
  if (box) no_story.ShowError(box->text);
  return !box;
}

// A new run of the story: a fresh window and event table, then start-up.
EMSCRIPTEN_KEEPALIVE void velmora_start() {
  if (!story) return;
  reader = std::make_unique<velmora::PageReader>(*story);
  reader->Start();
}

// The reader changed the list's selection to item `index` (-1 for none).
EMSCRIPTEN_KEEPALIVE void velmora_choose(int index) {
  if (reader) reader->Choose(index);
}

// The screen as it stands, as the only effects, and the list's selection
// (-1 for none): for a page that played its reader's choices again.
EMSCRIPTEN_KEEPALIVE void velmora_show_screen() {
  if (reader) reader->window().ShowScreen();
}
EMSCRIPTEN_KEEPALIVE int velmora_selected() { return reader ? reader->window().selected() : -1; }

// The last call's effects as the page shows them; the page asks for them
// first, then for their size.
EMSCRIPTEN_KEEPALIVE const char* velmora_effects() {
  shown = velmora::ShownEffects(Window().effects());
  return shown.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t velmora_effects_size() { return shown.size(); }

}  // extern "C"
