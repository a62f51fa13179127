// Qt's own file dialog as the program shows it, in a locale that is not Chinese (the test runs
// under LC_ALL=C.UTF-8): what its detail columns say, whether they fit, and that it leaves no
// settings file behind; and where each of the program's dialogs starts.
#include "core/ide_setting.h"
#include "document/dialog_helpers.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/translations.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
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

    // The dialog neither reads nor writes Qt's QtProject.conf, which every Qt program of the
    // user shares, and leaves every other setting of the program working: a QSettings made
    // after it stores its values, and the IDE path is the only settings file of the program.
    void noSettingsFileOfItsOwn()
    {
        const QString shared = m_config + QStringLiteral("/QtProject.conf");
        const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere"));
        for (bool present : {false, true}) {
            const QByteArray sharedBytes = "[FileDialog]\nshortcuts=file://" +
                                           QFile::encodeName(elsewhere) + "\nviewMode=List\n";
            if (present) {
                QFile file(shared);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(sharedBytes);
            }
            QList<QUrl> sidebar;
            QFileDialog::ViewMode view = QFileDialog::List;
            whenModal<QFileDialog>([&](QFileDialog* d) {
                sidebar = d->sidebarUrls();
                view = d->viewMode();
                d->reject();
            });
            shell::CommonDialog dialog(&m_owner, QStringLiteral("Codi1"));
            dialog.setInitialDirectory(m_folder);
            QVERIFY(!dialog.showOpen());
            QVERIFY(!sidebar.contains(QUrl::fromLocalFile(elsewhere)));
            QCOMPARE(view, QFileDialog::Detail);
            if (present) {
                QFile file(shared);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), sharedBytes);
                QVERIFY(file.remove());
            }
            QCOMPARE(filesIn(m_config).join(QLatin1Char(' ')), QString());
        }

        {
            QSettings later(QStringLiteral("korvane-test"));
            later.setValue(QStringLiteral("after"), 1);
            later.sync();
            QCOMPARE(later.status(), QSettings::NoError);
            QCOMPARE(later.fileName(), m_config + QStringLiteral("/korvane-test.conf"));
        }
        QVERIFY(QFile::remove(m_config + QStringLiteral("/korvane-test.conf")));
        QVERIFY(!ide::storeIdePath(QStringLiteral("/usr/bin/fp")).failed());
        QCOMPARE(filesIn(m_config), QStringList{"qmr.ini"});
        QCOMPARE(ide::readIdePath(), QStringLiteral("/usr/bin/fp"));
        QVERIFY(QFile::remove(m_config + QStringLiteral("/qmr.ini")));
    }

    // Each dialog keeps its own folder: after the IDE is picked with "...", Save starts where
    // the program file is, or in the working folder before there is one; never among the
    // IDE's programs.
    void saveStartsApartFromTheIdePick_data()
    {
        QTest::addColumn<bool>("openedFirst");
        QTest::newRow("no program file yet") << false;
        QTest::newRow("a program file open") << true;
    }
    void saveStartsApartFromTheIdePick()
    {
        QFETCH(bool, openedFirst);
        const QString working = m_tmp.filePath(QStringLiteral("working"));
        const QString ides = m_tmp.filePath(QStringLiteral("ides"));
        const QString program = m_folder + QStringLiteral("/你好.pas");
        QVERIFY(QDir().mkpath(working) && QDir().mkpath(ides));
        QFile ide(ides + QStringLiteral("/fake-ide"));
        QVERIFY(ide.open(QIODevice::WriteOnly));
        ide.close();
        QVERIFY(QDir::setCurrent(working));
        Form1& form = shell::windows::showWindow<Form1>();

        const auto choose = [](const QString& file, QString* startedIn) {
            whenModal<QFileDialog>([file, startedIn](QFileDialog* d) {
                *startedIn = d->directory().absolutePath();
                if (file.isEmpty())
                    return d->reject();
                // As the user does: into the file's folder, the name typed, then Open. The
                // folder is read in the background, and its first listing clears the name.
                d->setDirectory(QFileInfo(file).path());
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                QVERIFY2(QTest::qWaitFor(
                             [d, name, file] {
                                 name->setText(QFileInfo(file).fileName());
                                 static_cast<QDialog*>(d)->accept(); // QFileDialog's own
                                 return !d->isVisible();
                             },
                             5000),
                         qPrintable(file));
            });
        };
        QString startedIn;
        if (openedFirst) {
            choose(program, &startedIn);
            form.C1[1]->click();
            QCOMPARE(startedIn, working);
        }
        Form4& location = shell::windows::showWindow<Form4>();
        location.Text1->setText(ides + QStringLiteral("/fake-ide"));
        choose(ides + QStringLiteral("/fake-ide"), &startedIn);
        location.Command1->click();
        QCOMPARE(startedIn, ides);
        QCOMPARE(location.Text1->text(), ides + QStringLiteral("/fake-ide"));

        choose(QString(), &startedIn);
        form.C1[2]->click();
        QCOMPARE(startedIn, openedFirst ? m_folder : working);
    }
    void cleanup()
    {
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &m_owner)
                w->close();
        QTRY_VERIFY(!shell::windows::existing<Form1>() && !shell::windows::existing<Form4>());
        QFile::remove(m_config + QStringLiteral("/qmr.ini"));
    }
};

QTEST_MAIN(FileDialog)
#include "test_file_dialog.moc"
