/*
 * Checks the arithmetic that sizes the window: turning twips into pixels at a given DPI, and
 * splitting a window's width and height between two panes and a status bar. Both are called with
 * plain numbers and compared with hand-worked results, so no window is opened. Each test slot runs
 * once for every row its _data partner adds.
 */
#include "core/resize_rule.h"
#include "core/twips.h"

#include <QTest>

class LayoutRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twipsToPixels_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("15 a pixel at 96") << 15 << 96.0 << 1;
        QTest::newRow("main client width") << 6135 << 96.0 << 409;
        QTest::newRow("main client height") << 5355 << 96.0 << 357;
        QTest::newRow("status bar") << 255 << 96.0 << 17;
        QTest::newRow("one inch at 120") << 1440 << 120.0 << 120;
        // 5775 * 144 / 1440 is 577.5, so this row fails if the conversion truncates instead of
        // rounding.
        QTest::newRow("pane width at 144") << 5775 << 144.0 << 578;
        QTest::newRow("zero") << 0 << 96.0 << 0;
    }
    void twipsToPixels()
    {
        QFETCH(int, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(shell::twips::toPixels(twips, dpi), pixels);
    }

    void resizeRule_data()
    {
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<int>("clientHeight");
        QTest::addColumn<int>("text1Width"); // -1: step skipped
        QTest::addColumn<int>("text1Height");
        QTest::addColumn<int>("statusTop");
        // At 96 DPI: margin 10, status bar 17, Text1 top 176.
        QTest::newRow("design size") << 409 << 357 << 399 << 164 << 340;
        // 193 - 17 - 176 leaves 0, which must still come back as a height, not as a skipped step.
        QTest::newRow("height exactly fits: zero applied") << 409 << 193 << 399 << 0 << 176;
        QTest::newRow("too low: height step skipped") << 409 << 192 << 399 << -1 << 175;
        QTest::newRow("width exactly the margin") << 10 << 357 << 0 << 164 << 340;
        QTest::newRow("narrower than the margin: widths skipped, height still applied")
            << 9 << 357 << -1 << 164 << 340;
        // The status bar has no skip case: its top is 0 - 17 even when that is negative.
        QTest::newRow("nothing fits") << 0 << 0 << -1 << -1 << -17;
    }
    void resizeRule()
    {
        QFETCH(int, outerWidth);
        QFETCH(int, clientHeight);
        QFETCH(int, text1Width);
        QFETCH(int, text1Height);
        QFETCH(int, statusTop);
        const shell::PaneLayout out = shell::layoutPanes({outerWidth, clientHeight, 17, 176, 10});
        QCOMPARE(out.text1Width.value_or(-1), text1Width);
        // Both panes must get the same width, or both skip it.
        QCOMPARE(out.text2Width.value_or(-1), text1Width);
        QCOMPARE(out.text1Height.value_or(-1), text1Height);
        QCOMPARE(out.statusBarTop, statusTop);
    }
};

// No application object is created, so tests added here cannot use widgets.
QTEST_APPLESS_MAIN(LayoutRules)
#include "test_layout_rules.moc"
