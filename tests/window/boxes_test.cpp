/*
 * Checks the message box and the error box by calling the function that shows each, while a
 * BoxCloser answers the box and records it. The closer has to exist before the call, because the
 * call does not come back while the box is up. The data rows cover the three ways to close a box,
 * its place and width on the screen, and how the message bytes turn into the text shown.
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
  // Waits until no top-level widget is left, so a box that lingers after one row cannot be taken
  // for the next row's.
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
    QVERIFY(box.closed_by_reader);
  }

  // Placed once shrunk to its text: a box centred at its first, larger size ends up above the centre.
  void boxesStandCentredAndShowTheirCaption_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("full event") << false << QByteArray("full event!!");
    QTest::newRow("error") << true << QByteArray("I/O \xB4\xD7\xB0 (32)");
    // 400 letters without a space give the label nowhere to break the line, so this row is exempt
    // from the text_fits check.
    QTest::newRow("long message") << false << QByteArray(400, 'x');
    // ﾃｷｽﾄが長すぎて表示できません (17,825,794 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ): once cut at a box of its caption's width.
    QTest::newRow("a page past the bound")
        << true
        << QByteArray("\xC3\xB7\xBD\xC4\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xC4\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC"
                      "\x82\xB9\x82\xF1 (17,825,794 \xCA\xDE\xB2\xC4; \x8F\xE3\x8C\xC0 16,777,216 \xCA\xDE\xB2\xC4)");
    // 40 times 11 characters makes 440, with spaces to wrap at, so this row must show whole within
    // the width limit.
    QTest::newRow("words past half the screen") << false << QByteArray("many words ").repeated(40);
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
    // QRectF keeps half pixels: a frame 301 wide starting at 0 has its centre at 150.5, where
    // QRect::center() would give 150 and use up part of the one pixel allowed.
    const QPointF off = QRectF(box.frame).center() - QRectF(box.screen).center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(QStringLiteral("off by %1, %2").arg(off.x()).arg(off.y())));
    // Room for the caption in a bold title font beside a manager's icon and a few buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY(box.frame.width() >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("Velmora")) + 4 * QFontMetrics(bold).height());
    // The message still wraps at half the screen, and shows whole.
    QVERIFY(box.frame.width() <= box.screen.width() / 2 + 100);
    // Matches the unbroken row alone, the one text here that starts with "xxx".
    if (!text.startsWith("xxx")) QVERIFY(box.text_fits);
  }

  void errorBoxShowsMessageWithItsFullStop_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    // CP932 bytes in, the text the reader sees out.
    QTest::newRow("stop added") << QByteArray("\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1")
                                << QStringLiteral("ﾌｧｲﾙが見つかりません.");
    QTest::newRow("after ')' no stop") << QByteArray("I/O \xB4\xD7\xB0 (32)") << QStringLiteral("I/O ｴﾗｰ (32)");
    QTest::newRow("already a stop") << QByteArray("done.") << QStringLiteral("done.");
    // An empty message stays empty: no stop is added when there is nothing before it.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("NUL kept visible") << QByteArray("a\0b", 3) << QStringLiteral("a\u3013b.");
  }
  void errorBoxShowsMessageWithItsFullStop() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    BoxCloser closer(BoxCloser::How::kEnter);
    // The size is passed along so that a NUL does not end the string: the last row sends 3 bytes
    // and gets back 4 characters, the mark for NUL and the added stop included.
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

QTEST_MAIN(BoxesTest)
#include "boxes_test.moc"
