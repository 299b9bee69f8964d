/*
 * Feeds CP932 bytes to ToQString and compares the text shown: CR LF, a lone CR and a lone LF each
 * become one line feed, and damaged bytes become visible marks instead of cutting or shifting the
 * text.
 */
#include "window/qt_text.h"

#include <QTest>
#include <string>

class QtTextTest : public QObject {
  Q_OBJECT

 private slots:
  void linesAndBytes_data() {
    QTest::addColumn<QByteArray>("cp932");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QStringLiteral("a\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QStringLiteral("a\nb");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringLiteral("a\n\nb");
    // The length of 4 is needed because QByteArray would otherwise stop at the first NUL. Each NUL
    // comes out as U+3013.
    QTest::newRow("NUL does not cut") << QByteArray("a\0b\0", 4) << QStringLiteral("a\u3013b\u3013");
    QTest::newRow("kanji and half-width kana") << QByteArray("\x93\x94\x91\xE4 \xB1\xB2")
                                               << QStringLiteral("灯台 ｱｲ");
    QTest::newRow("invalid byte marked") << QByteArray("x\xFFy") << QStringLiteral("x\uFFFDy");
    // As every reader shows them: the code page's own forms, and each damaged
    // byte one U+FFFD with the next byte read afresh.
    QTest::newRow("the code page's own forms")
        << QByteArray("\x81\x60\x81\x5F\x81\x7C\x87\x40\xED\x40\xFA\x40") << QStringLiteral("～＼－①纊ⅰ");
    QTest::newRow("bytes that are nothing alone")
        << QByteArray("\x80\xA0\xFD\xFE\xFF") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    // A lead byte must not swallow what follows: 85 40 gives U+FFFD and "@". In 85 82 A0 the pair
    // 85 82 fails, so 82 is read afresh and pairs with A0 as あ.
    QTest::newRow("lead bytes before bytes that end no pair")
        << QByteArray("\x85\x40\xEB\x40\x82]\x82\xFD\x85\x82\xA0")
        << QStringLiteral("\uFFFD@\uFFFD@\uFFFD]\uFFFD\uFFFD\uFFFDあ");
    QTest::newRow("a lead byte before a line end") << QByteArray("a\x82\nb\x82") << QStringLiteral("a\uFFFD\nb\uFFFD");
    QTest::newRow("empty") << QByteArray() << QString();
  }
  void linesAndBytes() {
    QFETCH(QByteArray, cp932);
    QFETCH(QString, shown);
    QCOMPARE(velmora::ToQString(std::string_view(cp932.constData(), static_cast<std::size_t>(cp932.size()))), shown);
  }
};

QTEST_GUILESS_MAIN(QtTextTest)
#include "qt_text_test.moc"
