#include "core/launch_platform.h"

#include "core/program_header.h"

#include <QDir>

// On Windows a console program started from a window program gets no console unless it is
// given a new one; a window program starts as it is.
namespace ide::platform {

document::FailureKind completePlan(LaunchPlan& plan, const QString& resolved,
                                   const QString& idePath, const QString& file,
                                   const ProgramFinder&, const QByteArray&)
{
    // A batch file runs in the command interpreter, a console program too.
    plan.newConsole = windowsSubsystem(resolved) != WindowsSubsystem::Gui;
    plan.program = QDir::toNativeSeparators(idePath);
    plan.arguments = QStringList{QDir::toNativeSeparators(file)};
    return document::FailureKind::None;
}

} // namespace ide::platform
