// Qt's own file dialog as the program shows it, in a locale that is not Chinese (the test runs
// under LC_ALL=C.UTF-8): what its detail columns say, whether they fit, and that it leaves no
// settings file behind.
#include "core/ide_setting.h"
#include "document/dialog_helpers.h"
#include "gui/common_dialog.h"
#include "gui/translations.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
struct Row {
    QString size, type, date;
};

// Every file of a folder, recursively, relative to it.
QStringList filesIn(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    return found;
}
} // namespace

class FileDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_config, m_folder;
    QWidget m_owner;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
        QVERIFY(m_tmp.isValid());
        m_config = m_tmp.filePath(QStringLiteral("config"));
        m_folder = m_tmp.filePath(QStringLiteral("程序"));
        QVERIFY(QDir().mkpath(m_config) && QDir().mkpath(m_folder + QStringLiteral("/子目录")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, m_config);

        QFile pas(m_folder + QStringLiteral("/你好.pas"));
        QVERIFY(pas.open(QIODevice::WriteOnly));
        pas.write(QByteArray(126, 'x'));
        pas.close();
        QFile txt(m_folder + QStringLiteral("/说明.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write(QByteArray(3000, 'y'));
        txt.close();

        QVERIFY(shell::installChineseTranslations(*qApp));
        shell::testing::setUseNativeDialogs(false);
    }

    // What the detail view says of a file, a text file and a folder, and that it is all shown.
    void detailsAreChineseAndFit()
    {
        QMap<QString, Row> rows;
        bool fits = false, typesShown = false;
        QString widths;
        whenModal<QFileDialog>([&](QFileDialog* d) {
            auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (view) {
                QAbstractItemModel* model = view->model();
                auto typesKnown = [&] {
                    const QModelIndex root = view->rootIndex();
                    if (model->rowCount(root) < 3)
                        return false;
                    for (int r = 0; r < model->rowCount(root); ++r)
                        if (model->index(r, 2, root).data().toString().isEmpty())
                            return false;
                    return true;
                };
                typesShown = QTest::qWaitFor(typesKnown, 5000);
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < model->rowCount(root); ++r)
                    rows[model->index(r, 0, root).data().toString()] = {
                        model->index(r, 1, root).data().toString(),
                        model->index(r, 2, root).data().toString(),
                        model->index(r, 3, root).data().toString()};
                // Measured once the view has laid out what it shows.
                QTest::qWait(100);
                QHeaderView* header = view->header();
                const int viewport = view->viewport()->width();
                fits = header->length() <= viewport;
                for (int c = 1; c <= 3; ++c) {
                    const int width = header->sectionSize(c);
                    const int needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c);
                    widths += QStringLiteral("%1>=%2 ").arg(width).arg(needed);
                    fits = fits && width >= needed;
                }
                widths += QStringLiteral("total %1 in %2").arg(header->length()).arg(viewport);
            }
            d->reject();
        });
        shell::CommonDialog dialog(&m_owner, QStringLiteral("Codi1"));
        dialog.setFilter(QStringLiteral("(*.*)|*.*"));
        dialog.setInitialDirectory(m_folder);
        QVERIFY(!dialog.showOpen());

        QVERIFY(typesShown);
        QCOMPARE(rows.keys(), (QStringList{"你好.pas", "子目录", "说明.txt"}));
        const Row pas = rows[QStringLiteral("你好.pas")];
        QCOMPARE(pas.size, QStringLiteral("126 字节"));
        QCOMPARE(pas.type, QStringLiteral("Pascal 源代码"));
        const QDateTime modified = QFileInfo(m_folder + QStringLiteral("/你好.pas")).lastModified();
        QCOMPARE(
            pas.date,
            QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
        QCOMPARE(rows[QStringLiteral("说明.txt")].size, QStringLiteral("2.93 kB"));
        QCOMPARE(rows[QStringLiteral("说明.txt")].type, QStringLiteral("纯文本文档"));
        QCOMPARE(rows[QStringLiteral("子目录")].type, QStringLiteral("文件夹"));
        QCOMPARE(rows[QStringLiteral("子目录")].size, QString());
        qInfo("detail columns (width >= content): %s", qPrintable(widths));
        QVERIFY2(fits, qPrintable(widths));
    }

    // The dialog has come and gone; the only settings file is the one the IDE path makes.
    void noSettingsFileOfItsOwn()
    {
        // A dialog of its own, so that the test holds when it runs alone.
        whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        shell::CommonDialog dialog(&m_owner, QStringLiteral("Codi1"));
        dialog.setInitialDirectory(m_folder);
        QVERIFY(!dialog.showOpen());
        QCOMPARE(filesIn(m_config).join(QLatin1Char(' ')), QString());
        QVERIFY(!ide::storeIdePath(QStringLiteral("/usr/bin/fp")).failed());
        QCOMPARE(filesIn(m_config), QStringList{"qmr.ini"});
        QCOMPARE(ide::readIdePath(), QStringLiteral("/usr/bin/fp"));
    }
};

QTEST_MAIN(FileDialog)
#include "test_file_dialog.moc"
