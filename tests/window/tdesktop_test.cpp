/*
 * Drives the main window as a reader would, with key, mouse and wheel events, and compares the
 * text area, the choice list and the recorded boxes with what is expected. Some tests run on the
 * shipped sample, others on a small story written to a temporary folder. The story must be written
 * before the window is made, because the constructor already loads the first page. A test that
 * expects boxes makes its BoxCloser before the step that raises them. Tests that click wait for
 * the window to be exposed; those that depend on the focus wait for it to be active.
 */
#include "box_closer.h"
#include "support/form_layout_cases.h"
#include "support/temp_story.h"
#include "display/memo_text.h"
#include "engine/detail_text.h"
#include "window/tdesktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>
#include <string>

using velmora::Tdesktop;
using velmora::testing::BoxCloser;
using velmora::testing::TempStory;

namespace {

// Found by object name, so a widget renamed in the window gives a null pointer here.
QPlainTextEdit* Memo(const Tdesktop& w) { return w.findChild<QPlainTextEdit*>(QStringLiteral("Memo_desktop")); }
QComboBox* Names(const Tdesktop& w) { return w.findChild<QComboBox*>(QStringLiteral("ComboBox_name")); }

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Keeps the order in which the boxes came up, so comparing the list checks their number and
// sequence as well as their words.
QStringList Texts(const BoxCloser& closer) {
  QStringList texts;
  for (const auto& box : closer.seen()) texts << box.text;
  return texts;
}

// False when the window is not exposed within Qt's default wait. Callers put it in QVERIFY, since
// clicks and geometry mean little before then.
bool ShowAndWait(Tdesktop& w) {
  w.show();
  return QTest::qWaitForWindowExposed(&w);
}

// A click on item `row` in the open list, as the reader's mouse does it.
void ClickItem(QComboBox* combo, int row) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  // A failed check in this helper returns from the helper alone, so callers ask
  // QTest::currentTestFailed() before they go on.
  QTRY_VERIFY(view->isVisible());
  // visualRect() answers in viewport coordinates, which is why the click goes to the viewport and
  // not to the view. A row the model does not have gives an empty rectangle and fails the next
  // check.
  const QRect item = view->visualRect(view->model()->index(row, 0));
  QVERIFY(!item.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  QTRY_VERIFY(!view->isVisible());
}

// Ten entries, each to move 001.
void WriteTenChoices(const TempStory& story) {
  // The record opens with four fields, two of them empty, takes four more for each entry and
  // closes with mend: 4 + 10 x 4 + 1 = 45 fields.
  std::string record = "000,,000,,";
  for (int i = 1; i <= 10; ++i) record += "choice " + std::to_string(i) + ",001,none,001,";
  story.WriteMoveLines({record + "mend", "001,,001,,back,000,none,000,mend"});
  story.WriteDetail("000", "zero");
  story.WriteDetail("001", "one");
}

// Rows of the open list that are shown whole.
int WholeRows(const QAbstractItemView* view) {
  int rows = 0;
  // The whole rectangle of a row must lie inside the viewport, so a row cut off at the lower edge
  // is not counted.
  for (int row = 0; row < view->model()->rowCount(); ++row)
    if (view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0)))) ++rows;
  return rows;
}

// One wheel notch is 120 units in Qt, so steps counts notches; a negative number turns the wheel
// towards the reader. sendEvent() delivers the event before it returns, so the result can be
// checked on the next line.
void Wheel(QWidget* target, int steps) {
  const QPointF at = QRectF(target->rect()).center();
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

// The sample as shipped: the reader starts in sample/run.
const std::string kSampleRun = VELMORA_SAMPLE_RUN;

// Move 000 offers an entry for each way a choice can go.
void WriteChoices(const TempStory& story) {
  // alpha shows the full-event box and then finds no page to go to, while far shows the same box
  // and still moves. beta and bravo move without a box, to 001 and 002; they share a first letter,
  // so typing "b" must take the earlier one. odd ends in an error box that quotes its abce as
  // 'abc'. Move 002 has no entries, which makes it an ending.
  story.WriteMoveLines({
      "000,,000,,alpha,nowhere,011x,nowhere,beta,001,none,001,bravo,002,none,002,far,001,011e,001,odd,001,abce,001,mend",
      "001,,001,,back,000,none,000,mend",
      "002,,002,,mend",
  });
  story.WriteDetail("000", "zero");
  story.WriteDetail("001", "one");
  story.WriteDetail("002", "two");
}

}  // namespace

class TdesktopTest : public QObject {
  Q_OBJECT

 private slots:
  // The windows are local to their tests, so they should be gone by now; the wait gives deferred
  // deletions time to finish before the next row counts on a clean start.
  void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }

  void startsOnTheSampleAsDesigned() {
    Tdesktop w(kSampleRun);
    // The constructor itself sets the global pointer, before the window is shown.
    QCOMPARE(velmora::desktop, &w);
    QVERIFY(ShowAndWait(w));

    QCOMPARE(w.windowTitle(), QStringLiteral("velmora"));
    // The icon is built in, at the sizes task bars and menus ask for, whatever is installed.
    const QList<QSize> icon_sizes = w.windowIcon().availableSizes();
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) QVERIFY(icon_sizes.contains(QSize(side, side)));
    // No window manager here, so the outer size is the window's own.
    QCOMPARE(w.frameGeometry().size(), QSize(460, 280));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // Without this flag Qt would add the default system menu and buttons, the very hints that must
    // be absent below.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
      QVERIFY(!flags.testFlag(absent));
    // A window with equal minimum and maximum sizes could not be resized.
    QVERIFY(w.minimumSize() != w.maximumSize());
    // font() repeats the family that was asked for, while QFontInfo on the next line names the
    // installed face that stands in for it.
    QCOMPARE(w.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(w.font().pixelSize(), 12);

    QPlainTextEdit* memo = Memo(w);
    QVERIFY(memo);
    QVERIFY(memo->toPlainText().startsWith(QStringLiteral(
        "霧の濃い港町に、夕暮れが落ちてきた。\n岬の先の灯台は、もう三日も灯りが消えたままだという。\n")));
    // The line ends of the story file arrive as single line feeds, with no carriage return left
    // behind.
    QVERIFY(!memo->toPlainText().contains(QLatin1Char('\r')));
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(192, 192, 192));
    QVERIFY(!memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->font().pixelSize(), 12);
    QCOMPARE(memo->accessibleName(), QStringLiteral("story text"));

    QComboBox* names = Names(w);
    QVERIFY(names);
    QCOMPARE(Items(names), (QStringList{QStringLiteral("灯台へ向かう"), QStringLiteral("市場を歩く")}));
    // -1 means that nothing is picked yet: the closed list is blank although it holds two entries.
    QCOMPARE(names->currentIndex(), -1);
    QCOMPARE(names->currentText(), QString());
    QVERIFY(!names->isEditable());
    QCOMPARE(names->size(), QSize(145, 20));
    QCOMPARE(names->maxVisibleItems(), 8);
    QCOMPARE(names->accessibleName(), QStringLiteral("choices"));

    auto* file = w.findChild<QMenu*>(QStringLiteral("file_select"));
    auto* end = w.findChild<QAction*>(QStringLiteral("end_select"));
    QVERIFY(file && end);
    QCOMPARE(w.menuBar()->actions(), QList<QAction*>{file->menuAction()});
    QCOMPARE(file->title(), QStringLiteral("file"));
    QCOMPARE(file->actions(), QList<QAction*>{end});
    QCOMPARE(end->text(), QStringLiteral("end..."));
  }

  void focusStartsInTheTextAndTabReachesTheList() {
    Tdesktop w(kSampleRun);
    w.show();
    w.activateWindow();
    // QApplication::focusWidget() is null while no window of the application has the focus, so the
    // checks below need an active window first.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), Memo(w));
    QTest::keyClick(Memo(w), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Names(w));
    // If the text area took Tab as text, the page would now hold a tab character.
    QCOMPARE(Memo(w)->toPlainText().count(QLatin1Char('\t')), 0);
  }

  // Each way the reader can change the list runs the handler exactly once:
  // "alpha" leads nowhere and shows "full event!!", so a second run would show a second box.
  void readerChoices_data() {
    // A step is "Down", "Up", "click N" or letters to type. N counts from 0, while the row names
    // count entries from 1, so "click 4" is entry 5. An expected index of -1 goes with a new page,
    // where nothing is picked yet.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("boxes");
    const QStringList first{"alpha", "beta", "bravo", "far", "odd"};
    const QString full = QStringLiteral("full event!!");
    const QString not_number = QStringLiteral("'abc' は整数ではありません.");
    QTest::newRow("Down on a closed list with no selection takes entry 1")
        << QStringList{"Down"} << "zero\n" << first << 0 << QStringList{full};
    // The first Down takes alpha, which shows its box and stays on the page. The second starts
    // from there and takes beta, which moves to 001 without a box.
    QTest::newRow("Down twice steps to entry 2") << QStringList{"Down", "Down"} << "one\n" << QStringList{"back"} << -1
                                                << QStringList{full};
    // Clicking odd fails with the number error but leaves it picked. Up then goes to far, which
    // shows the full-event box and moves to 001, so the two boxes come in this order.
    QTest::newRow("Up from entry 5 takes entry 4") << QStringList{"click 4", "Up"} << "one\n" << QStringList{"back"}
                                                   << -1 << QStringList{not_number, full};
    QTest::newRow("Up with no selection does nothing") << QStringList{"Up"} << "zero\n" << first << -1 << QStringList{};
    QTest::newRow("first letter") << QStringList{"b"} << "one\n" << QStringList{"back"} << -1 << QStringList{};
    QTest::newRow("mouse") << QStringList{"click 1"} << "one\n" << QStringList{"back"} << -1 << QStringList{};
    QTest::newRow("unmatched target keeps the screen and the pick") << QStringList{"click 0"} << "zero\n" << first << 0
                                                                    << QStringList{full};
    // Down has already picked alpha, so clicking it leaves the index as it was. The handler must
    // stay quiet: one box, not two.
    QTest::newRow("the shown item again is no change") << QStringList{"Down", "click 0"} << "zero\n" << first << 0
                                                       << QStringList{full};
    QTest::newRow("into an ending") << QStringList{"click 2"} << "two\n" << QStringList{} << -1 << QStringList{};
    QTest::newRow("full event, then the move") << QStringList{"click 3"} << "one\n" << QStringList{"back"} << -1
                                               << QStringList{full};
    QTest::newRow("error box, and the window keeps what it showed")
        << QStringList{"click 4"} << "zero\n" << first << 4 << QStringList{not_number};
  }
  void readerChoices() {
    QFETCH(QStringList, steps);
    QFETCH(QString, memo);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    QFETCH(QStringList, boxes);
    const QString full_event = QStringLiteral("full event!!");
    TempStory story;
    WriteChoices(story);
    Tdesktop w(story.work().string());
    QVERIFY(ShowAndWait(w));
    QComboBox* names = Names(w);
    BoxCloser closer;
    // Between steps the program changes the list itself; none of that may count as the reader's.
    QSignalSpy changes(names, &QComboBox::currentIndexChanged);
    QVERIFY(changes.isValid());
    for (const QString& step : steps) {
      if (step == "Down") QTest::keyClick(names, Qt::Key_Down);
      else if (step == "Up") QTest::keyClick(names, Qt::Key_Up);
      else if (step.startsWith("click ")) ClickItem(names, step.mid(6).toInt());
      else QTest::keyClicks(names, step);
      if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(Memo(w)->toPlainText(), memo);
    QCOMPARE(Items(names), items);
    QCOMPARE(names->currentIndex(), index);
    QCOMPARE(names->currentText(), index < 0 ? QString() : items.value(index));
    QCOMPARE(Texts(closer), boxes);
    for (const auto& box : closer.seen()) {
      // The full-event text comes without an icon; the other text this table expects is an error
      // and carries the critical one.
      QCOMPARE(box.icon, box.text == full_event ? QMessageBox::NoIcon : QMessageBox::Critical);
      QCOMPARE(box.owner, &w);
      QVERIFY(box.owner_is_transient);
    }
    // Each step may change the index once at most. Refilling the list for a new page must not add
    // to the count, and "Down" followed by "click 0" gives fewer changes than steps, hence no
    // exact number.
    QVERIFY(changes.count() <= steps.size());
  }

  // Walks the sample through the window; the key bought at the shop opens the door,
  // and the fisherman's advice decides the ending.
  void walksTheSample_data() {
    QTest::addColumn<QStringList>("route");  // choice, then the first line it shows, pairwise
    QTest::addColumn<QString>("ending");
    QTest::newRow("locked door, then the smoky lamp") << QStringList{
        "灯台へ向かう", "岬の小道を登りきると、灯台の足もとに出た。",
        "扉を開けようとする", "扉はびくともしない。",
        "市場へ行く", "市場は店じまいの支度で慌ただしい。",
        "古道具屋に入る", "古道具屋の棚には、割れた羅針盤や色あせた海図が並んでいる。",
        "古い鍵を買う", "銅貨三枚と引き換えに、ずしりと重い鍵を受け取った。",
        "灯台へ急ぐ", "岬の小道を登りきると、灯台の足もとに出た。",
        "扉を開けようとする", "古い鍵を差し込むと、錠前は軋みながら外れた。",
        "螺旋階段を上る", "階段を上りきると、灯室に出た。",
        "ランプに火を入れる", "火を入れた途端、長すぎた芯が風にあおられて黒い煙を吐いた。",
    } << "―― おわり（灯りは届かなかった）";
    // The same entry is clicked on both visits to the shop, and the second shows another page
    // because the key has already been sold.
    QTest::newRow("the key is sold once, the advice keeps the light") << QStringList{
        "市場を歩く", "市場は店じまいの支度で慌ただしい。",
        "古道具屋に入る", "古道具屋の棚には、割れた羅針盤や色あせた海図が並んでいる。",
        "古い鍵を買う", "銅貨三枚と引き換えに、ずしりと重い鍵を受け取った。",
        "市場へ戻る", "市場は店じまいの支度で慌ただしい。",
        "古道具屋に入る", "古道具屋の棚には、割れた羅針盤や色あせた海図が並んでいる。",
        "古い鍵を買う", "老婆は首を振った。",
        "市場へ戻る", "市場は店じまいの支度で慌ただしい。",
        "魚屋と話す", "魚屋の主人は、あなたの顔を見るなり声を落とした。",
        "嵐の話を聞く", "主人は嵐の前の海の色や、芯の切り方を細かく教えてくれた。",
        "礼を言って市場へ戻る", "市場は店じまいの支度で慌ただしい。",
        "港へ戻る", "霧の濃い港町に、夕暮れが落ちてきた。",
        "灯台へ向かう", "岬の小道を登りきると、灯台の足もとに出た。",
        "扉を開けようとする", "古い鍵を差し込むと、錠前は軋みながら外れた。",
        "螺旋階段を上る", "階段を上りきると、灯室に出た。",
        "ランプに火を入れる", "あなたは芯を指一本ぶんに切りそろえ、風上の窓を閉めてから火を入れた。",
        "灯りを守り続ける", "嵐は夜半に過ぎた。",
    } << "―― おわり（灯りは守られた）";
  }
  void walksTheSample() {
    QFETCH(QStringList, route);
    QFETCH(QString, ending);
    Tdesktop w(kSampleRun);
    QVERIFY(ShowAndWait(w));
    BoxCloser closer;
    QComboBox* names = Names(w);
    // Moves on by two, since route[i] is the entry to click and route[i + 1] the first line of the
    // page it leads to. The bound i + 1 keeps an unpaired last item from reading past the end.
    for (qsizetype i = 0; i + 1 < route.size(); i += 2) {
      // findText() gives -1 for an entry the page does not offer, and the message below then names
      // it.
      const int row = names->findText(route[i]);
      QVERIFY2(row >= 0, qPrintable(route[i]));
      ClickItem(names, row);
      if (QTest::currentTestFailed()) return;
      // Section 0 to 0 is the text before the first line feed, so later changes further down the
      // page do not matter here.
      QCOMPARE(Memo(w)->toPlainText().section(QLatin1Char('\n'), 0, 0), route[i + 1]);
      QCOMPARE(names->currentIndex(), -1);
    }
    QVERIFY(Memo(w)->toPlainText().contains(ending));
    // An ending offers nothing more to choose.
    QCOMPARE(names->count(), 0);
    QCOMPARE(Texts(closer), QStringList{});
  }

  // The window is loaded at the screen's resolution: the text grows with it, every drawn
  // bound with the text, and then the outer size is set in screen pixels and laid out.
  // Where the controls go as the client area changes is the layout table's, below.
  void scaledToTheScreen_data() {
    // The text, list and row figures are those at 96 times ppi / 96, rounded. At 120 the list's
    // width of 145 becomes 181.25, kept as 181; at 144 it becomes 217.5, kept as 218.
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("text");
    QTest::addColumn<QSize>("list");
    QTest::addColumn<int>("row");
    QTest::newRow("96") << 96 << 12 << QSize(145, 20) << 12;
    QTest::newRow("120") << 120 << 15 << QSize(181, 25) << 15;
    QTest::newRow("144") << 144 << 18 << QSize(218, 30) << 18;
    QTest::newRow("192") << 192 << 24 << QSize(290, 40) << 24;
  }
  void scaledToTheScreen() {
    QFETCH(int, ppi);
    QFETCH(int, text);
    QFETCH(QSize, list);
    QFETCH(int, row);
    TempStory story;
    WriteTenChoices(story);
    Tdesktop w(story.work().string(), ppi);
    QVERIFY(ShowAndWait(w));
    // The same at all four resolutions: the outer size is not scaled, although the text and the
    // list inside it are.
    QCOMPARE(w.frameGeometry().size(), QSize(460, 280));
    QCOMPARE(QFontInfo(Memo(w)->font()).pixelSize(), text);
    QCOMPARE(QFontInfo(Names(w)->font()).pixelSize(), text);
    QCOMPARE(Names(w)->size(), list);
    const QSize client = w.centralWidget()->size();
    // Wholly inside the client area, below the text area.
    QVERIFY(QRect(QPoint(), client).contains(Names(w)->geometry()));
    QVERIFY(Names(w)->geometry().top() > Memo(w)->geometry().bottom());

    // The open list: rows of the drawn item height, 8 of the 10 shown, a scroll bar for the rest.
    QComboBox* names = Names(w);
    names->showPopup();
    QAbstractItemView* view = names->view();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(), row);
    QCOMPARE(WholeRows(view), 8);
    QVERIFY(view->verticalScrollBar()->isVisible());
    QCOMPARE(QFontInfo(view->font()).pixelSize(), text);
    // Row 9 is the last of the ten and starts out below the eight that show. Scrolling must be
    // able to bring it in whole.
    view->scrollTo(view->model()->index(9, 0));
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(9, 0))));
    names->hidePopup();
    QTRY_VERIFY(!view->isVisible());
  }

  void shortListOpensWhole() {
    Tdesktop w(kSampleRun);
    QVERIFY(ShowAndWait(w));
    QComboBox* names = Names(w);
    names->showPopup();
    QTRY_VERIFY(names->view()->isVisible());
    // The first page of the sample has two entries, fewer than the eight the list can show, so it
    // needs no scroll bar.
    QCOMPARE(WholeRows(names->view()), 2);
    QVERIFY(!names->view()->verticalScrollBar()->isVisible());
    names->hidePopup();
  }

  // A reader scrolling the page must not move the story: the wheel is the list's only with the focus.
  void wheelTakesAnEntryOnlyWithFocus_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("memo");
    QTest::newRow("text area has the focus") << false << "zero\n";
    QTest::newRow("list has the focus") << true << "one\n";
  }
  void wheelTakesAnEntryOnlyWithFocus() {
    QFETCH(bool, focused);
    QFETCH(QString, memo);
    TempStory story;
    WriteTenChoices(story);
    Tdesktop w(story.work().string());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The focus starts in the text area, and one Tab takes it to the list.
    if (focused) QTest::keyClick(Memo(w), Qt::Key_Tab);
    // The two widget classes have no common pointer type of their own, so one side is cast to
    // QWidget* for the conditional to compile.
    QCOMPARE(QApplication::focusWidget(), focused ? static_cast<QWidget*>(Names(w)) : Memo(w));
    // One notch towards the reader would take the first entry, which leads to 001 and changes the
    // page to "one". With the focus in the text area the page must stay at "zero".
    Wheel(Names(w), -1);
    QCOMPARE(Memo(w)->toPlainText(), memo);
    // The wheel gave the list no focus on the way.
    QCOMPARE(QApplication::focusWidget(), focused ? static_cast<QWidget*>(Names(w)) : Memo(w));
  }

  // The menu from the keyboard; other Alt keys are no text.
  void menuKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("typed");
    QTest::newRow("F10") << "F10" << true << "";
    QTest::newRow("Alt alone") << "Alt" << true << "";
    QTest::newRow("Alt+F") << "Alt+F" << true << "";
    QTest::newRow("Alt+X types nothing") << "Alt+X" << false << "";
    QTest::newRow("Alt held over another key is not Alt alone") << "Alt down,X,Alt up" << false << "";
    QTest::newRow("Shift+F10 is not F10") << "Shift+F10" << false << "";
    QTest::newRow("a plain f is text") << "F" << false << "f";
  }
  void menuKeys() {
    QFETCH(QString, keys);
    QFETCH(bool, opens);
    QFETCH(QString, typed);
    // Runs the keys once from each widget that can hold the focus. The unary plus turns the
    // lambdas into plain function pointers, because a braced list needs elements of one type.
    for (QWidget* (*where)(const Tdesktop&) : {+[](const Tdesktop& w) -> QWidget* { return Memo(w); },
                                              +[](const Tdesktop& w) -> QWidget* { return Names(w); }}) {
      // A new window for each pass, since a pass that opens the menu ends by closing the window.
      Tdesktop w(kSampleRun);
      w.show();
      w.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&w));
      QWidget* focus = where(w);
      focus->setFocus();
      const QString before = Memo(w)->toPlainText();
      auto* file = w.findChild<QMenu*>(QStringLiteral("file_select"));
      // The keys are sent in the order written. A lone "X" is sent with the Alt modifier, because
      // in its row it falls between "Alt down" and "Alt up".
      for (const QString& key : keys.split(QLatin1Char(','))) {
        if (key == "F10") QTest::keyClick(focus, Qt::Key_F10);
        else if (key == "Shift+F10") QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
        else if (key == "Alt") QTest::keyClick(focus, Qt::Key_Alt, Qt::AltModifier);
        else if (key == "Alt down") QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
        else if (key == "Alt up") QTest::keyRelease(focus, Qt::Key_Alt);
        else if (key == "Alt+F") QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
        else if (key == "Alt+X") QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
        else if (key == "X") QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
        else QTest::keyClick(focus, key.at(0).toLower().toLatin1());
      }
      // Opening may take a few turns of the event loop, so it is waited for; a menu that must stay
      // shut is looked at just once.
      if (opens) QTRY_VERIFY(file->isVisible());
      else QVERIFY(!file->isVisible());
      // Taking the old page out of the new text leaves what was typed, as long as the typing went
      // in at one end of the page and did not split it.
      if (focus == Memo(w)) QCOMPARE(Memo(w)->toPlainText().remove(before), typed);
      else QCOMPARE(Memo(w)->toPlainText(), before);
      if (opens) {
        // The menu open from the keyboard: Enter on "end..." ends the run.
        QTest::keyClick(file, Qt::Key_Return);
        QTRY_VERIFY(!w.isVisible());
      }
    }
  }

  void textKeepsLineBreaksAndNulBytes() {
    TempStory story;
    story.WriteMoveLines({"000,,000,,mend"});
    // The length is given because a view made from the bare literal would stop at the NUL. It
    // counts a, NUL, b, CR, LF, c, LF, d, CR, e, CR, LF: 12 bytes.
    story.WriteDetail("000", std::string_view("a\0b\r\nc\nd\re\r\n", 12));
    Tdesktop w(story.work().string());
    QCOMPARE(Memo(w)->toPlainText(), QStringLiteral("a\u3013b\nc\nd\ne\n"));
    // CR LF, LF and a lone CR each end one line. The four ends make five blocks, the last of them
    // empty, and a page that already has its line end gets no second one.
    QCOMPARE(Memo(w)->document()->blockCount(), 5);
  }

  // A page too long for the text area is refused as an unreadable one is: the screen keeps what
  // it showed. A long line under the limit shows in short paragraphs, its text all there.
  void longPages_data() {
    QTest::addColumn<std::size_t>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("one line past the limit") << velmora::kDetailTextLimit + 1 << true;
    // 2 to the power of 20 is 1,048,576 bytes: far under the limit, yet longer than one paragraph
    // may be, so the line has to be cut.
    QTest::newRow("one line of a mebibyte") << (std::size_t{1} << 20) << false;
  }
  void longPages() {
    QFETCH(std::size_t, bytes);
    QFETCH(bool, refused);
    TempStory story;
    story.WriteMoveLines({"000,,000,,long,001,none,001,mend", "001,,001,,back,000,none,000,mend"});
    story.WriteDetail("000", "zero");
    // One line with no line end: the engine adds CR LF, so the text area gets `bytes`.
    story.WriteDetail("001", std::string(bytes - 2, 'x'));
    Tdesktop w(story.work().string());
    QVERIFY(ShowAndWait(w));
    BoxCloser closer;
    ClickItem(Names(w), 0);
    if (QTest::currentTestFailed()) return;
    QPlainTextEdit* memo = Memo(w);
    if (refused) {
      // The count in the message is the limit plus 1, with the added CR LF included.
      QCOMPARE(Texts(closer), QStringList{QStringLiteral("ﾃｷｽﾄが長すぎて表示できません (16,777,217 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ)")});
      QCOMPARE(memo->toPlainText(), QStringLiteral("zero\n"));
      // The list is kept along with the text, so the reader can still choose from the old page.
      QCOMPARE(Items(Names(w)), QStringList{QStringLiteral("long")});
      return;
    }
    QCOMPARE(Texts(closer), QStringList{});
    QCOMPARE(Items(Names(w)), QStringList{QStringLiteral("back")});
    // A block's length includes its separator, so 1 is taken off to get its characters.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
      QVERIFY(block.length() - 1 <= static_cast<int>(velmora::kMemoPiece));
    // Removing the line feeds joins the pieces again and drops the page's own line end. What
    // remains must be the bytes - 2 letters written above.
    QCOMPARE(memo->toPlainText().remove(QLatin1Char('\n')), QString(static_cast<qsizetype>(bytes - 2), QLatin1Char('x')));
  }

  // The form's layout table, which the Windows window's test runs too.
  void layoutFollowsTheClientArea_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("memo");
    QTest::addColumn<QPoint>("list");
    QTest::addColumn<int>("list_width");
    for (const velmora::testing::FormLayoutCase& c : velmora::testing::kFormLayoutCases) {
      QTest::newRow(c.name) << c.pixels_per_inch << QSize(c.client_width, c.client_height)
                            << velmora::ToQRect(c.memo) << velmora::ToQPoint(c.list) << c.list_width;
    }
  }
  void layoutFollowsTheClientArea() {
    QFETCH(int, ppi);
    QFETCH(QSize, client);
    QFETCH(QRect, memo);
    QFETCH(QPoint, list);
    QFETCH(int, list_width);
    Tdesktop w(kSampleRun, ppi);
    // Lifts the window's own minimum size, which could otherwise hold it larger than a client area
    // the table asks for.
    w.setMinimumSize(0, 0);
    QVERIFY(ShowAndWait(w));
    QWidget* area = w.centralWidget();
    // The client area is what lies below the menu bar.
    const QSize around = w.size() - area->size();
    w.resize(client + around);
    QTRY_COMPARE(area->size(), client);
    // QRect::bottom() is the last row inside the rectangle: a bar 20 high at the top has its
    // bottom at 19, and the client area starts at 20.
    QCOMPARE(area->geometry().top(), w.menuBar()->geometry().bottom() + 1);
    QCOMPARE(Memo(w)->geometry(), memo);
    QCOMPARE(Names(w)->pos(), list);
    QCOMPARE(Names(w)->width(), list_width);
  }

  // table tells whether a move table is written, folder whether its folder is left in place. The
  // last row has a table but no text for move 000, so loading gets one step further before it
  // fails.
  void errorAtStartLeavesTheDesign_data() {
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no move table") << false << true << QStringLiteral("ﾌｧｲﾙが見つかりません.");
    QTest::newRow("no folder") << false << false << QStringLiteral("不正なﾌｧｲﾙ名です.");
    QTest::newRow("no detail text") << true << true << QStringLiteral("ﾌｧｲﾙが見つかりません.");
  }
  void errorAtStartLeavesTheDesign() {
    QFETCH(bool, table);
    QFETCH(bool, folder);
    QFETCH(QString, shown);
    TempStory story;
    if (table) story.WriteMoveLines({"000,,000,,on,001,none,001,mend"});
    if (!folder) std::filesystem::remove_all(story.root() / "text" / "move");
    // The box comes up inside the window's constructor, so the closer must already be watching.
    BoxCloser closer;
    Tdesktop w(story.work().string());
    QCOMPARE(closer.seen().size(), 1u);
    const auto& box = closer.seen().front();
    QCOMPARE(box.title, QStringLiteral("Velmora"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, shown);
    // Recorded while the box was up, so the global pointer was set before loading began.
    QVERIFY(box.desktop_was_set);
    // Owned by the window even before it is shown.
    QCOMPARE(box.owner, &w);
    QVERIFY(box.owner_is_transient);
    QVERIFY(ShowAndWait(w));
    // After a failed start the text area still holds its design text, which is the same as its
    // object name, and the list is empty.
    QCOMPARE(Memo(w)->toPlainText(), QStringLiteral("Memo_desktop"));
    QCOMPARE(Names(w)->count(), 0);
    QCOMPARE(w.frameGeometry().size(), QSize(460, 280));
  }

  void endFromTheMenuClosesTheWindow() {
    auto w = std::make_unique<Tdesktop>(kSampleRun);
    QVERIFY(ShowAndWait(*w));
    auto* file = w->findChild<QMenu*>(QStringLiteral("file_select"));
    auto* end = w->findChild<QAction*>(QStringLiteral("end_select"));
    // Set up before the clicks, so that a trigger sent twice by one click would be counted.
    QSignalSpy ended(end, &QAction::triggered);
    QVERIFY(ended.isValid());
    QMenuBar* bar = w->menuBar();
    // actionGeometry() answers in the coordinates of the bar or menu that holds the action, so the
    // click is sent to that same widget.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    QTRY_VERIFY(file->isVisible());
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(end).center());
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(ended.count(), 1);
  }
};

QTEST_MAIN(TdesktopTest)
#include "tdesktop_test.moc"
