// The program's file dialogs offscreen: that they leave Qt's shared settings alone and where
// each of them starts. What they show in each locale and density: test_x11_file_dialog.
#include "core/ide_setting.h"
#include "dialog_folders.h"
#include "document/dialog_helpers.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/translations.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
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
        QVERIFY(testing::makeDialogFolders(m_tmp, &m_config, &m_folder));

        QVERIFY(shell::installChineseTranslations(*qApp));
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
