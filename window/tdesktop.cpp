#include "window/tdesktop.h"

#include "engine/error.h"
#include "window/boxes.h"
#include "window/qt_text.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <exception>

namespace velmora {

Tdesktop* desktop = nullptr;

namespace {

QFont WindowFont() {
  // The design's face first, then Japanese proportional Gothic faces found on Linux.
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                    QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(12);
  return font;
}

}  // namespace

Tdesktop::Tdesktop(std::string working_folder)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      story_(std::move(working_folder)),
      engine_(*this, story_) {
  desktop = this;
  setObjectName(QStringLiteral("desktop"));
  setWindowTitle(QStringLiteral("velmora"));
  setFont(WindowFont());

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);

  Memo_desktop = new QPlainTextEdit(QStringLiteral("Memo_desktop"), client_);
  Memo_desktop->setObjectName(QStringLiteral("Memo_desktop"));
  Memo_desktop->setGeometry(8, 8, 441, 193);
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
  ComboBox_name->setEditable(false);
  ComboBox_name->setGeometry(8, 208, 145, 20);
  ComboBox_name->setMaxVisibleItems(8);

  setTabOrder(Memo_desktop, ComboBox_name);
  Memo_desktop->setFocus();

  file_select = menuBar()->addMenu(QStringLiteral("file"));
  file_select->setObjectName(QStringLiteral("file_select"));
  end_select = file_select->addAction(QStringLiteral("end..."));
  end_select->setObjectName(QStringLiteral("end_select"));

  // Every handler is wired here. The list's own clearing and filling is
  // signal-blocked, so only the reader's changes reach ComboBox_nameChange.
  client_->installEventFilter(this);
  connect(ComboBox_name, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { ComboBox_nameChange(); }); });
  connect(end_select, &QAction::triggered, this, [this] { Guarded([this] { end_selectClick(); }); });

  Guarded([this] { FormCreate(); });
  CentreOnScreen();
}

Tdesktop::~Tdesktop() {
  if (desktop == this) desktop = nullptr;
}

template <typename Body>
void Tdesktop::Guarded(Body&& body) {
  try {
    body();
  } catch (const Error& error) {
    ShowErrorBox(error.message());
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox({});
  }
}

void Tdesktop::FormCreate() {
  SetOuterSize(kOuterWidth, kOuterHeight);
  engine_.Start();
}

void Tdesktop::FormResize() {
  const int cw = desktop->client_->width();
  const int ch = desktop->client_->height();
  Memo_desktop->setGeometry(5, 5, std::max(0, cw - 10), std::max(0, ch - 35));
  ComboBox_name->move(5, ch - 25);
}

void Tdesktop::ComboBox_nameChange() { engine_.TakeEntry(); }

void Tdesktop::end_selectClick() { close(); }

bool Tdesktop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) Guarded([this] { FormResize(); });
  return QMainWindow::eventFilter(watched, event);
}

void Tdesktop::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // A window manager's frame is known only once the window is on screen:
  // then take it out of the design's outer size and centre again.
  QTimer::singleShot(0, this, [this] {
    const QWindow* handle = windowHandle();
    if (handle == nullptr || handle->frameMargins().isNull()) return;
    SetOuterSize(kOuterWidth, kOuterHeight);
    CentreOnScreen();
  });
}

void Tdesktop::SetOuterSize(int width, int height) {
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  resize(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
}

void Tdesktop::CentreOnScreen() {
  const QScreen* where = screen();
  if (where == nullptr) return;
  QRect outer = frameGeometry();
  outer.moveCenter(where->availableGeometry().center());
  move(outer.topLeft());
}

void Tdesktop::SetMemoText(std::string_view text) { Memo_desktop->setPlainText(ToQString(text)); }

void Tdesktop::ClearNames() {
  const QSignalBlocker quiet(ComboBox_name);
  ComboBox_name->clear();
  names_.clear();
}

void Tdesktop::AppendName(std::string_view name) {
  const QSignalBlocker quiet(ComboBox_name);
  ComboBox_name->addItem(ToQString(name));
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

void Tdesktop::ShowMessage(std::string_view text) { ShowMessageBox(text); }

}  // namespace velmora
