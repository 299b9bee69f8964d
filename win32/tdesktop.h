#pragma once

#include "engine/disk_story.h"
#include "engine/move_engine.h"
#include "engine/window_ops.h"
#include "win32/design.h"
#include "win32/replacement_mark.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace velmora {

// The reader's one window on the platform's own controls: the story's text,
// the choice list and the menu. The engine does the reading and the rules;
// this class only shows what the engine hands it and passes the reader's
// choices back.
class Tdesktop : private WindowOps {
 public:
  // The menu item "end...".
  static constexpr int kEndSelectId = 100;

  // Creates the window owned by `application` (the window that carries the
  // task-bar button), hidden, and runs FormCreate, so any error box of the
  // start shows before this returns. `working_folder` empty means the
  // process's current folder, and `pixels_per_inch` 0 the screen's.
  Tdesktop(HWND application, std::string working_folder = {}, int pixels_per_inch = 0);
  ~Tdesktop() override;
  Tdesktop(const Tdesktop&) = delete;
  Tdesktop& operator=(const Tdesktop&) = delete;

  // Shows the window centred on the screen, as it is shown at start-up.
  void Show();

  HWND handle() const { return window_; }
  HWND memo() const { return Memo_desktop; }
  HWND names() const { return ComboBox_name; }
  HFONT font() const { return font_; }
  // Draws the text area's U+FFFD again, over what the control drew.
  void PaintMemoMarks();
  const MoveEngine& engine() const { return engine_; }
  const DesignScale& scale() const { return scale_; }

  // Registers the window's class; once per process, before the first window.
  static void Register();
  // The window class's name.
  static constexpr wchar_t kClassName[] = L"Tdesktop";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Dispatch(HWND window, UINT message, WPARAM w, LPARAM l);

  void CreateControls();
  void CreateMenu();

  void FormCreate();
  void FormResize();
  void ComboBox_nameChange();
  void end_selectClick();

  // Runs one handler; an error it raises goes to the error box, never further.
  template <typename Body>
  void Guarded(Body&& body);

  void SetOuterSize(int width, int height);
  // The list's rows, drawn by the window so that U+FFFD is drawn too.
  void MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item);

  void SetMemoText(std::string_view text) override;
  void ClearNames() override;
  void AppendName(std::string_view name) override;
  std::string NamesText() const override;
  int NamesIndex() const override;
  void ShowMessage(std::string_view text) override;

  DesignScale scale_;
  HFONT font_ = nullptr;
  ReplacementMarks marks_;
  // Whether the text area may show U+FFFD: its page has one, or the reader
  // has typed in it.
  bool memo_marks_ = false;
  HBRUSH silver_ = nullptr;
  HWND window_ = nullptr;
  HWND Memo_desktop = nullptr;
  HWND ComboBox_name = nullptr;
  HMENU MainMenu = nullptr;
  // The control that last had the keyboard focus, to have it again.
  HWND focus_ = nullptr;
  // The list's items as the story holds them, for the engine to compare.
  std::vector<std::string> names_;

  DiskStory story_;
  MoveEngine engine_;
};

// The one window, set before its creation handler runs.
extern Tdesktop* desktop;

}  // namespace velmora
