/*
 * Checks the resolution the window is scaled by and the fonts that result. A table runs
 * DesktopPixelsPerInch over Qt's logical figure, its pixel ratio and the X server's figure. The
 * other two tests build fonts from a DesignScale and ask Qt which face and size it really uses, so
 * they depend on the fonts installed.
 */
#include "window/design.h"

#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using velmora::DesignScale;

class DesignTest : public QObject {
  Q_OBJECT

 private slots:
  void desktopPixelsPerInch_data() {
    QTest::addColumn<double>("logical");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("server");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing set") << 96.0 << 1.0 << 96 << 96;
    QTest::newRow("no X server") << 96.0 << 1.0 << 0 << 96;
    QTest::newRow("the X server's 192") << 96.0 << 1.0 << 192 << 192;
    QTest::newRow("the X server's 120") << 96.0 << 1.0 << 120 << 120;
    // In these rows a logical figure other than 96 wins over the server's; the server's counts
    // when the logical one is 96 and the ratio is 1.
    QTest::newRow("Xft.dpi, Qt not scaling") << 144.0 << 1.0 << 96 << 144;
    QTest::newRow("Xft.dpi over the server's") << 120.0 << 1.0 << 192 << 120;
    QTest::newRow("a fractional logical figure") << 119.6 << 1.0 << 96 << 120;
    // The platform's pixels are already the screen's: never a second scaling.
    QTest::newRow("Qt scales by 2") << 96.0 << 2.0 << 192 << 96;
    QTest::newRow("QT_SCALE_FACTOR on a 96 screen") << 96.0 << 2.0 << 96 << 96;
    QTest::newRow("Qt scales by 1.25") << 96.0 << 1.25 << 120 << 96;
  }
  void desktopPixelsPerInch() {
    QFETCH(double, logical);
    QFETCH(double, ratio);
    QFETCH(int, server);
    QFETCH(int, expected);
    QCOMPARE(velmora::DesktopPixelsPerInch(logical, ratio, server), expected);
  }

  void platformFontsGrowByTheScreen() {
    QFont twelve;
    twelve.setPixelSize(12);
    // QFontInfo reports the font Qt matched, not the one asked for, so a size that cannot be had
    // would show up here.
    QCOMPARE(QFontInfo(velmora::Grown(DesignScale(96), twelve)).pixelSize(), 12);
    QCOMPARE(QFontInfo(velmora::Grown(DesignScale(192), twelve)).pixelSize(), 24);
    QFont nine_points;
    nine_points.setPointSize(9);  // 12 pixels at 96 per inch
    // 9 points are 12 pixels at 96 per inch, and 12 x 144 / 96 is 18.
    QCOMPARE(QFontInfo(velmora::Grown(DesignScale(144), nine_points)).pixelSize(), 18);
  }

  // The missing design face is replaced whole: Latin letters do not fall back to another font.
  void oneGothicFaceForLatinAndJapanese() {
    const QFont font = velmora::WindowFont(DesignScale(120));
    QCOMPARE(font.family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(font.pixelSize(), 15);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
    QTextLayout layout(QStringLiteral("file end... 灯台へ"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    // A layout splits its glyphs into runs where the font changes, so a fallback for the Latin
    // letters would appear as a run with another family.
    for (const QGlyphRun& run : runs) QCOMPARE(run.rawFont().familyName().toLower(), QStringLiteral("ipapgothic"));
  }
};

QTEST_MAIN(DesignTest)
#include "design_test.moc"
