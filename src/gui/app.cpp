#include "gui/app.h"

#include "core/command_line.h"

#include "gui/session_end.h"
#include "gui/splash_window.h"
#include "gui/translations.h"
#include "gui/window_instance.h"

#include <QApplication>

namespace shell {

QString mainCaption()
{
    return QStringLiteral("KORVANE PASCAL语言编辑器");
}

void identifyApplication()
{
    QApplication::setOrganizationName(QStringLiteral("qmr"));
    QApplication::setApplicationName(QStringLiteral("korvane"));
    // No application display name: Qt would append it to every other window's caption on the
    // desktop ("编译 — …"), and each caption is meant to read as the window sets it, nothing
    // added.

    // The installed desktop entry's name without ".desktop"; on Wayland the compositor finds
    // the window's icon and task-bar group through it.
    QApplication::setDesktopFileName(QStringLiteral("org.example.korvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/korvane.ico")));
}

int runKorvane(int argc, char* argv[])
{
    // Only --help and --version are read; Qt's own arguments (-platform and the like) apply.
    if (const std::optional<int> answered = shell::startup::answerBeforeStart(argc, argv))
        return *answered;
    shell::startup::explainPlatformFailure(true);
    QApplication app(argc, argv);
    shell::startup::explainPlatformFailure(false);
    identifyApplication();
    shell::installChineseTranslations(app);
    shell::keepPanesWhenTheSessionEnds();

    shell::windows::showWindow<Form2>();
    const int rc = QApplication::exec();
    shell::windows::disposeAll();
    return rc;
}

} // namespace shell
