#pragma once

#include "engine/disk_story.h"
#include "engine/move_engine.h"
#include "engine/window_ops.h"
#include "window/design.h"

#include <QMainWindow>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QKeyEvent;
class QMenu;
class QPlainTextEdit;

namespace velmora {

class FrameFit;

// The reader's one window: the story's text, the choice list and the menu.
// The engine does the reading and the rules; this class only shows what the
// engine hands it and passes the reader's choices back.
class Tdesktop : public QMainWindow, private WindowOps {
  Q_OBJECT

 public:
  // `working_folder` empty means the process's current folder, and
  // `pixels_per_inch` 0 the desktop's. Runs FormCreate, so any error box of
  // the start shows before this returns.
  explicit Tdesktop(std::string working_folder = {}, int pixels_per_inch = 0);
  ~Tdesktop() override;

  const MoveEngine& engine() const { return engine_; }
  const DesignScale& scale() const { return scale_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();

  void FormCreate();
  void FormResize();
  void ComboBox_nameChange();
  void end_selectClick();

  // Runs one handler; an error it raises goes to the error box, never to Qt.
  template <typename Body>
  void Guarded(Body&& body);

  void SetOuterSize(int width, int height);
  // The reader's keys for the menu: F10 or Alt alone open "file", and so
  // does Alt with its first letter; no other Alt key reaches the controls.
  bool MenuKey(const QKeyEvent& key);
  void OpenFileMenu();

  void SetMemoText(std::string_view text) override;
  void ClearNames() override;
  void AppendName(std::string_view name) override;
  std::string NamesText() const override;
  int NamesIndex() const override;
  void ShowMessage(std::string_view text) override;

  DesignScale scale_;
  FrameFit* frame_fit_;
  QWidget* client_;
  QPlainTextEdit* Memo_desktop;
  QComboBox* ComboBox_name;
  QMenu* file_select;
  QAction* end_select;
  // The list's items as the story holds them, for the engine to compare.
  std::vector<std::string> names_;
  bool shown_once_ = false;
  bool alt_alone_ = false;  // Alt is down and no other key has been pressed since

  DiskStory story_;
  MoveEngine engine_;
};

// The one window, set before its creation handler runs.
extern Tdesktop* desktop;

}  // namespace velmora
