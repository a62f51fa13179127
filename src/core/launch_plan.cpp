#include "core/launch_plan.h"

#include "core/launch_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ide {
namespace {

QString findOnPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

QString displayCommand(const QString& idePath, const QString& file)
{
    return idePath + QLatin1Char(' ') + file;
}

LaunchPlan planLaunch(const QString& idePath, const QString& file, const ProgramFinder& finder,
                      const QByteArray& fileCodePage)
{
    const ProgramFinder find = finder ? finder : ProgramFinder(findOnPath);
    LaunchPlan plan;
    const auto refused = [&](document::FailureKind kind) {
        plan.failure = document::failure(kind, idePath);
        return plan;
    };
    if (idePath.isEmpty())
        return refused(document::FailureKind::NoIdeChosen);

    // A bare name is looked up on the search path, as the process start would do.
    QString resolved = idePath;
    if (!QDir::fromNativeSeparators(idePath).contains(QLatin1Char('/'))) {
        resolved = find(idePath);
        if (resolved.isEmpty())
            resolved = idePath;
    }
    const QFileInfo info(resolved);
    if (!info.exists())
        return refused(document::FailureKind::ProgramMissing);
    if (info.isDir())
        return refused(document::FailureKind::ProgramIsFolder);
    // A pipe or a device is no program (and a pipe would hold the window while it is read).
    if (!info.isExecutable() || !info.isFile())
        return refused(document::FailureKind::NotAProgram);

    if (const document::FailureKind refusal =
            platform::completePlan(plan, resolved, idePath, file, find, fileCodePage);
        refusal != document::FailureKind::None)
        return refused(refusal);
    if (!plan.program.isEmpty())
        return plan;

    plan.program = idePath;
    plan.arguments = QStringList{file};
    return plan;
}

} // namespace ide
