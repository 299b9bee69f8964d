/*
 * Shows the program's message and error boxes without an owner and checks what a reader would see
 * of them. The calls block until the box is closed, so each test first makes a BoxCloser, whose
 * timer looks at the box and dismisses it, and then compares the one SeenBox it kept. A test slot
 * runs once for each row of the _data slot that bears its name.
 */
#include "box_closer.h"
#include "window/boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <string>

using velmora::testing::BoxCloser;

class BoxesTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each row, turning the event loop until no top-level widget is left, so the next
  // row's closer cannot find a box from this one.
  void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }

  void messageBoxClosesByClickEnterAndEscape_data() {
    QTest::addColumn<BoxCloser::How>("how");
    QTest::newRow("click OK") << BoxCloser::How::kClickOk;
    QTest::newRow("Enter") << BoxCloser::How::kEnter;
    QTest::newRow("Esc") << BoxCloser::How::kEscape;
  }
  void messageBoxClosesByClickEnterAndEscape() {
    QFETCH(BoxCloser::How, how);
    BoxCloser closer(how);
    velmora::ShowMessageBox(nullptr, "full event!!");
    QCOMPARE(closer.seen().size(), 1u);
    const auto& box = closer.seen().front();
    QCOMPARE(box.title, QStringLiteral("Velmora"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.text, QStringLiteral("full event!!"));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(box.ok_is_default);
    QVERIFY(box.ok_is_escape);
    // Fails if Poll had to force the box shut, which the count of seen boxes would not show.
    QVERIFY(box.closed_by_reader);
  }

  // Placed once shrunk to its text: a box centred at its first, larger size ends up above the centre.
  void boxesStandCentredAndShowTheirCaption_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("full event") << false << QByteArray("full event!!");
    QTest::newRow("error") << true << QByteArray("I/O \xB4\xD7\xB0 (32)");
    // No spaces, so breaking at word ends alone would leave one line of 400 letters.
    QTest::newRow("long message") << false << QByteArray(400, 'x');
  }
  void boxesStandCentredAndShowTheirCaption() {
    QFETCH(bool, error);
    QFETCH(QByteArray, text);
    BoxCloser closer;
    const std::string bytes(text.constData(), static_cast<std::size_t>(text.size()));
    if (error) velmora::ShowErrorBox(nullptr, bytes);
    else velmora::ShowMessageBox(nullptr, bytes);
    QCOMPARE(closer.seen().size(), 1u);
    const auto& box = closer.seen().front();
    QVERIFY(!box.screen.isEmpty());
    // QRectF keeps halves: a 301-pixel box at 349 on a 1000-pixel screen has its centre at 499.5,
    // off by -0.5, so up to a pixel is let through.
    const QPointF off = QRectF(box.frame).center() - QRectF(box.screen).center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(QStringLiteral("off by %1, %2").arg(off.x()).arg(off.y())));
    // Room for the caption in a bold title font beside a manager's icon and a few buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY(box.frame.width() >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("Velmora")) + 4 * QFontMetrics(bold).height());
    // The message still wraps at half the screen.
    QVERIFY(box.frame.width() <= box.screen.width() / 2 + 100);
  }

  void errorBoxShowsMessageWithItsFullStop_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    // CP932 bytes in, the text the reader sees out.
    QTest::newRow("stop added") << QByteArray("\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1")
                                << QStringLiteral("ﾌｧｲﾙが見つかりません.");
    // B4, D7 and B0 are single-byte half-width katakana, so three bytes give three characters.
    QTest::newRow("after ')' no stop") << QByteArray("I/O \xB4\xD7\xB0 (32)") << QStringLiteral("I/O ｴﾗｰ (32)");
    QTest::newRow("already a stop") << QByteArray("done.") << QStringLiteral("done.");
    QTest::newRow("empty") << QByteArray() << QString();
    // The explicit length carries the bytes past the NUL; from a plain literal only the first
    // letter would arrive.
    QTest::newRow("NUL kept visible") << QByteArray("a\0b", 3) << QStringLiteral("a\u3013b.");
  }
  void errorBoxShowsMessageWithItsFullStop() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    BoxCloser closer(BoxCloser::How::kEnter);
    velmora::ShowErrorBox(nullptr, std::string(message.constData(), static_cast<std::size_t>(message.size())));
    QCOMPARE(closer.seen().size(), 1u);
    const auto& box = closer.seen().front();
    QCOMPARE(box.title, QStringLiteral("Velmora"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, shown);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(box.closed_by_reader);
  }
};

// The class is declared in a .cpp file, so moc's output for it has to be included after it.
QTEST_MAIN(BoxesTest)
#include "boxes_test.moc"
