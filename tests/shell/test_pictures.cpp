/*
 * Checks the pictures compiled into the program as Qt resources. pictureFiles_data fills a table
 * with one row a picture, and Qt Test runs pictureFiles once for each row, comparing the decoded
 * format and sizes and the declared colour depth with that row. The depth comes from declaredBits,
 * which reads the raw bytes, since a decoded QImage has a pixel format of its own. The last test
 * loads the run icon through QIcon instead.
 */
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

namespace {
// The colour depth the file itself declares for its image `index`: the bitmap header's
// bit count, for an icon that of the entry's own bitmap.
int declaredBits(const QString& path, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(data.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(data.constData() + at);
    };
    // A bitmap file has a 14-byte file header, then the info header with its two-byte bit count 14
    // bytes in: offset 28, so 30 bytes must be there.
    if (data.startsWith("BM"))
        return data.size() >= 30 ? u16(28) : -1;
    // An icon starts with a 6-byte header, then 16-byte entries: index 1 gives offset 22, and the
    // file must reach 38 bytes.
    const qsizetype entry = 6 + 16 * index;
    if (data.size() < entry + 16)
        return -1;
    // The entry's last four bytes hold the offset of its bitmap, which has no file header, so the
    // bit count is 14 bytes in.
    const qsizetype bitmap = u32(entry + 12);
    return data.size() >= bitmap + 16 ? u16(bitmap + 14) : -1;
}
} // namespace

class Pictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("bits"); // 0: not a bitmap
        QTest::newRow("title") << ":/assets/title.jpg" << QByteArray("jpeg")
                               << QList<QSize>{{417, 312}} << 0;
        for (const char* name : {"new", "open", "save"})
            QTest::newRow(name) << QStringLiteral(":/assets/%1.bmp").arg(QLatin1String(name))
                                << QByteArray("bmp") << QList<QSize>{{24, 23}} << 8;
        QTest::newRow("run") << ":/assets/run.ico" << QByteArray("ico")
                             << QList<QSize>{{32, 32}, {16, 16}} << 4;
        QTest::newRow("window icon")
            << ":/assets/korvane.ico" << QByteArray("ico") << QList<QSize>{{32, 32}} << 8;
    }
    void pictureFiles()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, bits);

        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        if (format == "ico")
            QCOMPARE(reader.imageCount(), sizes.size());
        QList<QSize> seen;
        for (int i = 0; i < sizes.size(); ++i) {
            // The reader starts at the first image, so it moves on only from the second; i thus
            // also matches the entry declaredBits reads.
            if (i > 0)
                QVERIFY(reader.jumpToNextImage());
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QVERIFY(sizes.contains(image.size()));
            // Sizes may come in either order but none twice: 16 and 32 pass, 32 and 32 fail.
            QVERIFY(!seen.contains(image.size()));
            seen.append(image.size());
            if (bits)
                QCOMPARE(declaredBits(path, i), bits);
            if (format == "ico") {
                // The mask was read: the corner shows through, the middle is drawn.
                QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
                QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
            }
        }
    }

    void runIconOffersBothSizes()
    {
        const QIcon icon(QStringLiteral(":/assets/run.ico"));
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY(sizes.contains(QSize(32, 32)));
        QVERIFY(sizes.contains(QSize(16, 16)));
    }
};

QTEST_MAIN(Pictures)
#include "test_pictures.moc"
