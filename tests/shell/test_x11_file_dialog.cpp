// The open dialog as the program shows it, from the main window's Open button with the
// platform's dialogs left on (Qt's own widget dialog where the desktop gives Qt none): what its
// detail columns say in the locale the test runs in (LC_ALL, KORVANE_TEST_LOCALE names what
// Qt must see), whether they fit at the density KORVANE_TEST_DPI, and that it leaves no
// settings file behind. Runs on its own X server, so the density is the one a desktop sets.
#include "core/ide_setting.h"
#include "dialog_folders.h"
#include "document/dialog_helpers.h"
#include "gui/app.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/translations.h"
#include "gui/window_instance.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
int testDpi()
{
    const int dpi = qEnvironmentVariableIntValue("KORVANE_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}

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

    // Opens the dialog the way the user does, runs the step on it, then cancels it.
    void throughOpenButton(const std::function<void(QFileDialog*)>& step)
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        whenModal<QFileDialog>([step](QFileDialog* d) {
            step(d);
            d->reject();
        });
        QTest::mouseClick(form.C1[1], Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QLocale::system().name(), qEnvironmentVariable("KORVANE_TEST_LOCALE"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), testDpi() / 96.0);
        QVERIFY(m_tmp.isValid());
        QVERIFY(testing::makeDialogFolders(m_tmp, &m_config, &m_folder));

        // As the program starts; the first dialog opens in the working folder.
        shell::identifyApplication();
        QVERIFY(shell::installChineseTranslations(*qApp));
        QVERIFY(QDir::setCurrent(m_folder));
    }
    void cleanupTestCase() { shell::windows::disposeAll(); }

    // What the detail view says of a file, a text file and a folder, and that it is all shown.
    void detailsAreChineseAndFit()
    {
        QMap<QString, Row> rows;
        bool fits = false, typesShown = false;
        QString widths;
        throughOpenButton([&](QFileDialog* d) {
            auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view);
            // The details view, as a user switches to it.
            auto* detail = d->findChild<QAbstractButton*>(QStringLiteral("detailModeButton"));
            QVERIFY(detail);
            detail->click();
            // Every file, not only the first filter's Pascal files.
            auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            QTest::keyClick(types, Qt::Key_Down);
            QCOMPARE(types->currentIndex(), 1);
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
            QHeaderView* header = view->header();
            const auto laidOut = [&] {
                if (header->length() > view->viewport()->width())
                    return false;
                for (int c = 1; c <= 3; ++c)
                    if (header->sectionSize(c) <
                        static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c))
                        return false;
                return true;
            };
            fits = QTest::qWaitFor(laidOut, 2000);
            for (int c = 1; c <= 3; ++c)
                widths += QStringLiteral("%1>=%2 ")
                              .arg(header->sectionSize(c))
                              .arg(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c));
            widths += QStringLiteral("total %1 in %2, dialog %3x%4")
                          .arg(header->length())
                          .arg(view->viewport()->width())
                          .arg(d->width())
                          .arg(d->height());
        });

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
        throughOpenButton([](QFileDialog*) {});
        QCOMPARE(filesIn(m_config).join(QLatin1Char(' ')), QString());
        QVERIFY(!ide::storeIdePath(QStringLiteral("/usr/bin/fp")).failed());
        QCOMPARE(filesIn(m_config), QStringList{"qmr.ini"});
        QCOMPARE(ide::readIdePath(), QStringLiteral("/usr/bin/fp"));
    }

    // The IDE's "..." shows the same dialog, starting beside the program already chosen; the
    // name typed there is the pick.
    void ideBrowseStartsBesideThePick()
    {
        const QString bin = m_tmp.filePath(QStringLiteral("ide bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile ide(bin + QStringLiteral("/fake-ide"));
        QVERIFY(ide.open(QIODevice::WriteOnly));
        ide.close();
        Form4& w = shell::windows::showWindow<Form4>();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Text1->setText(QStringLiteral("/usr/bin/fp"));
        QString startedIn;
        whenModal<QFileDialog>([&](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(bin + QStringLiteral("/fake-ide")); // as pasted
            QTest::keyClick(name, Qt::Key_Return);
            if (d->isVisible())
                d->reject(); // not taken: the checks below fail
        });
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(startedIn, QStringLiteral("/usr/bin"));
        QCOMPARE(w.Text1->text(), bin + QStringLiteral("/fake-ide"));
        QCOMPARE(ide::readIdePath(), bin + QStringLiteral("/fake-ide"));
    }
};

// A screen as large in inches at every density, as a high-density desktop has.
KORVANE_X11_TEST_MAIN(FileDialog,
                      testing::XvfbOptions{
                          testDpi(), {1280 * testDpi() / 96, 800 * testDpi() / 96}, false})
#include "test_x11_file_dialog.moc"
