// One Qt Test to prove QtTest itself works in the Windows build, using the
// QScintilla calls whose results depend on the byte encoding.
#include <QtTest>
#include <Qsci/qsciscintilla.h>

class TstSmoke : public QObject
{
    Q_OBJECT
private slots:
    void positionsCountUtf8Bytes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ascii") << QStringLiteral("begin") << 5;
        QTest::newRow("chinese") << QStringLiteral("你好") << 6;
        QTest::newRow("astral") << QStringLiteral("\U0001F600") << 4;
    }
    void positionsCountUtf8Bytes()
    {
        QFETCH(QString, line);
        QFETCH(int, bytes);
        QsciScintilla editor;
        editor.setUtf8(true);
        editor.setText(line);
        QCOMPARE(editor.length(), bytes);
        QCOMPARE(editor.text(), line);
    }
};

QTEST_MAIN(TstSmoke)
#include "tst_smoke.moc"
