#include "window/memo_text.h"

#include "display/memo_text.h"
#include "window/qt_text.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <string>

using velmora::MemoText;

namespace {

constexpr auto kMemoPiece = static_cast<qsizetype>(velmora::kMemoPiece);
constexpr auto kMemoParagraphLines = static_cast<qsizetype>(velmora::kMemoParagraphLines);

std::string Repeat(std::string_view unit, qsizetype times) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(times));
  for (qsizetype i = 0; i < times; ++i) out.append(unit);
  return out;
}

// The longest paragraph a document cuts the text into, in characters.
qsizetype LongestParagraph(const QString& text) {
  QTextDocument document;
  document.setPlainText(text);
  qsizetype longest = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    longest = std::max<qsizetype>(longest, block.length() - 1);
  return longest;
}

}  // namespace

class MemoTextTest : public QObject {
  Q_OBJECT

 private slots:
  // The text as the text area gets it: `pieces` paragraphs, no more than kMemoPiece characters
  // each, and read back (line separators as line ends) the lines the story holds, plus one
  // line end where each long line was cut.
  void paragraphsStayShort_data() {
    QTest::addColumn<QByteArray>("cp932");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("cuts");
    const auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    QTest::newRow("a page as written") << QByteArray("a\r\n\x93\x94\r\n\r\n") << 4 << 0;
    QTest::newRow("a line of exactly a piece") << bytes(Repeat("x", kMemoPiece) + "\r\n") << 2 << 0;
    QTest::newRow("one character more") << bytes(Repeat("x", kMemoPiece + 1) + "\r\n") << 3 << 1;
    // Characters count, not bytes: a double-byte character is one.
    QTest::newRow("a long Japanese line, no line end") << bytes(Repeat("\x93\x94", 2 * kMemoPiece + 5)) << 3 << 2;
    QTest::newRow("as many lines as are kept apart")
        << bytes(Repeat("line\r\n", kMemoParagraphLines)) << kMemoParagraphLines + 1 << 0;
    // 10,001 lines of 5 characters with their breaks: 60,006 characters in paragraphs of 16,384.
    QTest::newRow("one line more: kept together") << bytes(Repeat("line\r\n", kMemoParagraphLines + 1)) << 4 << 0;
    QTest::newRow("empty lines only") << bytes(Repeat("\r\n", 4 * kMemoPiece)) << 4 << 0;
    // The long line first fills the paragraph its 10,001 empty lines began: 6,383 + 2 x 16,384 + 10,001.
    QTest::newRow("a long line among many")
        << bytes(Repeat("\r\n", kMemoParagraphLines + 1) + Repeat("y", 3 * kMemoPiece)) << 4 << 3;
  }
  void paragraphsStayShort() {
    QFETCH(QByteArray, cp932);
    QFETCH(int, paragraphs);
    QFETCH(int, cuts);
    const std::string_view bytes(cp932.constData(), static_cast<std::size_t>(cp932.size()));
    const QString text = MemoText(bytes);
    QTextDocument document;
    document.setPlainText(text);
    QCOMPARE(document.blockCount(), paragraphs);
    QVERIFY(LongestParagraph(text) <= kMemoPiece);
    // Read back, the lines are the story's, with a line end at each cut.
    const QString lines = velmora::ToQString(bytes);
    const QString back = document.toPlainText();
    QCOMPARE(back.size(), lines.size() + cuts);
    QCOMPARE(QString(back).remove(QLatin1Char('\n')), QString(lines).remove(QLatin1Char('\n')));
    QCOMPARE(back.count(QLatin1Char('\n')), lines.count(QLatin1Char('\n')) + cuts);
  }
};

QTEST_GUILESS_MAIN(MemoTextTest)
#include "memo_text_test.moc"
