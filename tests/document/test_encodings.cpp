#include "document/code_page.h"
#include "document/sectioned_source.h"
#include "document/text_encoding.h"
#include "file_fixtures.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
QByteArray inCodePage(const char* codePage, const QString& text)
{
    QStringEncoder e(codePage);
    return e(text);
}

const QString kChinese = QStringLiteral("{说明}\r\nvar 甲: integer; { 注释 }");
} // namespace

class Encodings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { document::codepage::testing::setSystemCodePageOverride({}); }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("systemCodePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("UTF-8 on a UTF-8 system")
            << QByteArray("UTF-8") << kChinese.toUtf8() << kChinese << QByteArray("UTF-8") << false;
        QTest::newRow("GBK file on a UTF-8 system")
            << QByteArray("UTF-8") << inCodePage("GBK", kChinese) << kChinese
            << QByteArray("GB18030") << false;
        QTest::newRow("GBK file on a GBK system")
            << QByteArray("GBK") << inCodePage("GBK", kChinese) << kChinese << QByteArray("GBK")
            << false;
        QTest::newRow("byte order mark: UTF-8 whatever the system, the mark dropped")
            << QByteArray("GBK") << "\xEF\xBB\xBF" + kChinese.toUtf8() << kChinese
            << QByteArray("UTF-8") << false;
        QTest::newRow("UTF-8 is tried before GB18030")
            << QByteArray("US-ASCII") << kChinese.toUtf8() << kChinese << QByteArray("UTF-8")
            << false;
        QTest::newRow("NUL bytes kept")
            << QByteArray("UTF-8") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3)
            << QByteArray("UTF-8") << false;
        QTest::newRow("invalid everywhere: U+FFFD in place")
            << QByteArray("UTF-8")
            << QByteArray("ab\xFF"
                          "cd")
            << QStringLiteral("ab\uFFFDcd") << QByteArray("UTF-8") << true;
        // A GBK file with one broken byte keeps its Chinese: GB18030 leaves fewer bytes undecoded
        // than UTF-8.
        QTest::newRow("broken GBK file")
            << QByteArray("UTF-8") << inCodePage("GBK", QStringLiteral("你好世界")) + "\xFF"
            << QStringLiteral("你好世界\uFFFD") << QByteArray("GB18030") << true;
        // Large files are decoded in pieces of about a megabyte; a guess is only right when every
        // piece decodes, and the pieces join without losing a character.
        const QString longChinese = QString(kChinese + QStringLiteral("\r\n")).repeated(60000);
        QTest::newRow("UTF-8 file of several pieces")
            << QByteArray("UTF-8") << longChinese.toUtf8() << longChinese << QByteArray("UTF-8")
            << false;
        const QString lateChinese = QStringLiteral("begin end;\r\n").repeated(200000) + kChinese;
        QTest::newRow("GBK bytes only after the first piece")
            << QByteArray("UTF-8") << inCodePage("GBK", lateChinese) << lateChinese
            << QByteArray("GB18030") << false;
        QTest::newRow("invalid after a byte order mark")
            << QByteArray("UTF-8")
            << QByteArray("\xEF\xBB\xBF"
                          "a\xFF")
            << QStringLiteral("a\uFFFD") << QByteArray("UTF-8") << true;
    }
    void decoding()
    {
        QFETCH(QByteArray, systemCodePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, replaced);
        const document::encoding::Decoded d = document::encoding::decode(bytes, systemCodePage);
        QCOMPARE(d.text, text);
        QCOMPARE(d.encoding, encoding);
        QCOMPARE(d.replacedInvalidBytes, replaced);
    }

    void writesInTheSystemCodePageWithoutMark()
    {
        const QString path = dir.filePath(QStringLiteral("gbk.pas"));
        document::codepage::testing::setSystemCodePageOverride("GBK");
        QVERIFY(!document::writeSectionedSource(path, kChinese, QStringLiteral("writeln('你好');"))
                     .failed());
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains(inCodePage("GBK", kChinese)));
        QVERIFY(bytes.startsWith("{This program"));
        const document::ReadResult gbk = document::readSectionedSource(path);
        QCOMPARE(gbk.declaration, kChinese);
        QCOMPARE(gbk.mainText, QStringLiteral("writeln('你好');"));

        document::codepage::testing::setSystemCodePageOverride("UTF-8");
        QVERIFY(!document::writeSectionedSource(path, kChinese, QString()).failed());
        QVERIFY(readAll(path).contains(kChinese.toUtf8()));
        QVERIFY(readAll(path).startsWith("{This program"));
    }

    void unrepresentableCharacterWritesNothing_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<bool>("inDeclaration");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<uint>("character");
        QTest::newRow("in the main pane, beyond the BMP")
            << QStringLiteral("var a;") << QStringLiteral("begin\r\n  writeln('好😀');\r\nend.")
            << false << 2 << 13 << 0x1F600u;
        QTest::newRow("in the declaration pane, after a lone LF")
            << QStringLiteral("var a;\r\n\nconst c = '\u0E01';") << QString() << true << 3 << 12
            << 0x0E01u;
    }
    void unrepresentableCharacterWritesNothing()
    {
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
        QFETCH(bool, inDeclaration);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(uint, character);
        const QString path = dir.filePath(QStringLiteral("keep.pas"));
        const QByteArray old = "old contents\r\n";
        QVERIFY(writeBytes(path, old));
        document::codepage::testing::setSystemCodePageOverride("GBK");
        const document::Failure r = document::writeSectionedSource(path, declaration, mainText);
        QCOMPARE(r.kind, document::FailureKind::Unrepresentable);
        QCOMPARE(r.path, path);
        QCOMPARE(r.unstorable.inDeclaration, inDeclaration);
        QCOMPARE(r.unstorable.line, qsizetype(line));
        QCOMPARE(r.unstorable.column, qsizetype(column));
        QCOMPARE(uint(r.unstorable.character), character);
        QCOMPARE(r.unstorable.codePage, QByteArray("GBK"));
        QCOMPARE(readAll(path), old);
    }

    void systemCodePageFollowsTheLocale()
    {
        // The C locale names plain ASCII; it counts as UTF-8.
        const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        if (std::setlocale(LC_CTYPE, "C.UTF-8"))
            QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        std::setlocale(LC_CTYPE, saved.constData());
        document::codepage::testing::setSystemCodePageOverride("GB18030");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("GB18030"));
    }
};

QTEST_GUILESS_MAIN(Encodings)
#include "test_encodings.moc"
