/*
 * Answers modal message boxes from inside their own event loop, so a test that calls code held up
 * by such a box gets control back. A timer looks for the active modal widget every 10 ms. A tick
 * that finds a visible message box copies what it shows into a record, stores the record, and then
 * sends the click or key chosen at construction. One flag is filled in after that answer, so the
 * stored record is touched twice.
 */
#include "box_closer.h"

#include <QLabel>

#include "window/tdesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace velmora::testing {

BoxCloser::BoxCloser(How how) : how_(how) {
  connect(&timer_, &QTimer::timeout, this, &BoxCloser::Poll);
  timer_.start(10);
}

void BoxCloser::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  SeenBox seen;
  seen.title = box->windowTitle();
  seen.icon = box->icon();
  seen.text = box->text();
  for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  seen.ok_is_default = ok != nullptr && static_cast<QAbstractButton*>(box->defaultButton()) == ok;
  seen.ok_is_escape = ok != nullptr && box->escapeButton() == ok;
  seen.desktop_was_set = velmora::desktop != nullptr;
  seen.owner = box->parentWidget();
  // Two null window handles would compare equal, so the owner's handle is checked for existence as
  // well.
  seen.owner_is_transient = seen.owner != nullptr && box->windowHandle() != nullptr &&
                            box->windowHandle()->transientParent() == seen.owner->windowHandle() &&
                            seen.owner->windowHandle() != nullptr;
  seen.frame = box->frameGeometry();
  if (const QScreen* screen = box->screen()) seen.screen = screen->geometry();
  if (const auto* label = box->findChild<const QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    seen.text_fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                       : label->width() >= label->sizeHint().width();
  }
  seen_.push_back(seen);
  switch (how_) {
    case How::kClickOk:
      if (ok != nullptr) QTest::mouseClick(ok, Qt::LeftButton);
      break;
    case How::kEnter:
      QTest::keyClick(box, Qt::Key_Return);
      break;
    case How::kEscape:
      QTest::keyClick(box, Qt::Key_Escape);
      break;
  }
  // Read before the forced close below: a box that ignored the input keeps this false.
  seen_.back().closed_by_reader = !box->isVisible();
  // A box that ignored the reader's key would hang the test: close it anyway.
  if (box->isVisible()) box->done(-1);
}

}  // namespace velmora::testing
