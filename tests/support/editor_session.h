#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

// An editor's session with velmora-lsp over a story laid out on disk, as the
// bodies of the messages it sends: initialize; the move table opened as an
// editor decodes it and each detail text as a broken editor keeps its bytes;
// every question asked of the first lines of each, play from here among
// them; an edit and a save; shutdown and exit.
struct EditorSession {
  struct Message {
    std::string body;
    int id = 0;  // a request's, from 1; 0 for a notification
  };
  std::vector<Message> messages;
};
EditorSession EditorSessionOver(const std::filesystem::path& root);

}  // namespace velmora::testing
