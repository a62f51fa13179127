#include "gui/about_commands.h"
#include "core/contact.h"
#include "gui/about_window.h"
#include "gui/window_instance.h"

#include <QDesktopServices>
#include <QUrl>

namespace commands {

void showAbout()
{
    shell::windows::showWindow<frmonshow>();
}

// The desktop's default browser or mail program takes the address. Whether one is there is
// not examined; a failure shows nothing of ours.
void openHomepage()
{
    QDesktopServices::openUrl(QUrl(info::contact::homepage()));
}

void openEmail()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + info::contact::emailAddress()));
}

} // namespace commands
