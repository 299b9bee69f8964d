#include "window/tdesktop.h"

#include "engine/error.h"
#include "form/form_layout.h"
#include "window/boxes.h"
#include "window/frame_fit.h"
#include "window/memo_text.h"
#include "window/qt_text.h"
#include "window/reader_icon.h"
#include "window/window_manager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSize>
#include <QVariant>
#include <exception>

namespace velmora {

Tdesktop* desktop = nullptr;

namespace {

// The menu bar leaves Alt to the window, which opens "file" with it rather
// than only marking the bar the way Qt's own Alt key does.
class MenuBarWithoutAlt : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

}  // namespace

Tdesktop::Tdesktop(std::string working_folder, int pixels_per_inch)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      scale_(pixels_per_inch > 0 ? pixels_per_inch : DesktopPixelsPerInch()),
      frame_fit_(new FrameFit(*this)),
      story_(std::move(working_folder)),
      engine_(*this, story_) {
  desktop = this;
  setObjectName(QStringLiteral("desktop"));
  setWindowTitle(QStringLiteral("velmora"));
  setWindowIcon(ReaderIcon());
  setFont(WindowFont(scale_));

  CreateControls();
  CreateMenu();

  // Every handler is wired here. The list's own clearing and filling is
  // signal-blocked, so only the reader's changes reach ComboBox_nameChange.
  client_->installEventFilter(this);
  Memo_desktop->installEventFilter(this);
  ComboBox_name->installEventFilter(this);
  connect(ComboBox_name, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { ComboBox_nameChange(); }); });
  connect(end_select, &QAction::triggered, this, [this] { Guarded([this] { end_selectClick(); }); });
  // A window destroyed by someone else can never be closed: the run ends with it.
  connect(&frame_fit_->news(), &ManagerNews::destroyedOutside, this, [] { QCoreApplication::exit(0); });

  AskForBareTitleBar(*this);
  SetTaskBarName(*this, QString::fromLatin1(kAppTitle));
  frame_fit_->news().RequestFrame();

  Guarded([this] { FormCreate(); });
}

Tdesktop::~Tdesktop() {
  if (desktop == this) desktop = nullptr;
}

// The form's controls at their drawn bounds, grown with the screen.
void Tdesktop::CreateControls() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);

  Memo_desktop = new QPlainTextEdit(QStringLiteral("Memo_desktop"), client_);
  Memo_desktop->setObjectName(QStringLiteral("Memo_desktop"));
  Memo_desktop->setAccessibleName(QStringLiteral("story text"));
  Memo_desktop->setGeometry(ToQRect(scale_.Bounds(FormDesign::kMemo)));
  QPalette silver = Memo_desktop->palette();
  silver.setColor(QPalette::Base, QColor(192, 192, 192));
  Memo_desktop->setPalette(silver);
  Memo_desktop->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo_desktop->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo_desktop->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_desktop->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_desktop->setTabChangesFocus(true);

  ComboBox_name = new QComboBox(client_);
  ComboBox_name->setObjectName(QStringLiteral("ComboBox_name"));
  ComboBox_name->setAccessibleName(QStringLiteral("choices"));
  ComboBox_name->setEditable(false);
  ComboBox_name->setGeometry(ToQRect(scale_.Bounds(FormDesign::kList)));
  // Fusion's own popup shows every item whatever the limit; the list view one keeps it.
  ComboBox_name->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  ComboBox_name->setMaxVisibleItems(FormDesign::kVisibleItems);
  // The popup is a window of its own and inherits nothing: it takes the window's font by name.
  ComboBox_name->view()->setFont(font());
  // The wheel is the page's until the reader has put the focus on the list.
  ComboBox_name->setFocusPolicy(Qt::StrongFocus);

  setTabOrder(Memo_desktop, ComboBox_name);
  Memo_desktop->setFocus();
}

void Tdesktop::CreateMenu() {
  auto* bar_style = new MenuBarWithoutAlt;
  bar_style->setParent(this);
  menuBar()->setStyle(bar_style);
  file_select = menuBar()->addMenu(QStringLiteral("file"));
  file_select->setFont(font());
  file_select->setObjectName(QStringLiteral("file_select"));
  end_select = file_select->addAction(QStringLiteral("end..."));
  end_select->setObjectName(QStringLiteral("end_select"));
}

template <typename Body>
void Tdesktop::Guarded(Body&& body) {
  if (const std::optional<ErrorBox> box = RunGuarded(body)) ShowErrorBox(this, box->text);
}

void Tdesktop::FormCreate() {
  SetOuterSize(FormDesign::kWindow.width, FormDesign::kWindow.height);
  engine_.Start();
}

void Tdesktop::FormResize() {
  const FormLayout layout = LayOutForm(desktop->client_->width(), desktop->client_->height(), desktop->scale_);
  Memo_desktop->setGeometry(ToQRect(layout.memo));
  ComboBox_name->move(ToQPoint(layout.list));
}

void Tdesktop::ComboBox_nameChange() { engine_.TakeEntry(); }

void Tdesktop::end_selectClick() { close(); }

bool Tdesktop::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == client_) Guarded([this] { FormResize(); });
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (MenuKey(*static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::FocusOut:
      alt_alone_ = false;
      break;
    case QEvent::Wheel:
      if (watched == ComboBox_name && !ComboBox_name->hasFocus()) {
        // Left for the window beneath, as if the list were not there.
        event->ignore();
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool Tdesktop::MenuKey(const QKeyEvent& key) {
  const bool press = key.type() == QEvent::KeyPress;
  if (key.key() == Qt::Key_Alt) {
    if (press) {
      alt_alone_ = !key.isAutoRepeat() || alt_alone_;
      return false;
    }
    if (!alt_alone_) return false;
    alt_alone_ = false;
    OpenFileMenu();
    return true;
  }
  if (!press) return false;
  alt_alone_ = false;
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
    OpenFileMenu();
    return true;
  }
  if (!modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ControlModifier)) return false;
  if (key.key() == Qt::Key_F && modifiers == Qt::AltModifier) OpenFileMenu();
  return true;
}

void Tdesktop::OpenFileMenu() {
  menuBar()->setActiveAction(file_select->menuAction());
  // As a menu opened from the keyboard does: its first item marked, for Enter.
  file_select->setActiveAction(end_select);
}

void Tdesktop::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // Still before the window is mapped: the manager places it where it is meant to be.
  frame_fit_->Place();
}

void Tdesktop::SetOuterSize(int width, int height) { frame_fit_->SetOuterSize(QSize(width, height)); }

void Tdesktop::SetMemoText(std::string_view text) { Memo_desktop->setPlainText(MemoText(text)); }

void Tdesktop::ClearNames() {
  const QSignalBlocker quiet(ComboBox_name);
  ComboBox_name->clear();
  names_.clear();
}

void Tdesktop::AppendName(std::string_view name) {
  const QSignalBlocker quiet(ComboBox_name);
  ComboBox_name->addItem(ToQString(name));
  // Each row of the open list is the design's item height, whatever the font asks for.
  ComboBox_name->setItemData(ComboBox_name->count() - 1, QSize(0, scale_.Bound(FormDesign::kItemHeight)), Qt::SizeHintRole);
  // Qt selects the first item appended to an empty list; the reader's list starts with none.
  ComboBox_name->setCurrentIndex(-1);
  names_.emplace_back(name);
}

std::string Tdesktop::NamesText() const {
  const int index = ComboBox_name->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return {};
  return names_[static_cast<std::size_t>(index)];
}

int Tdesktop::NamesIndex() const { return ComboBox_name->currentIndex(); }

void Tdesktop::ShowMessage(std::string_view text) { ShowMessageBox(this, text); }

}  // namespace velmora
