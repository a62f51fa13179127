#include "ide/launch_plan.h"

#include "ide/terminal_rule.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace ide {
namespace {

struct Terminal {
    const char* name;
    QStringList before; // arguments that come before the IDE and the file
};

// Debian's x-terminal-emulator first: its policy passes "-e PROGRAM ARGS…" on unchanged.
const QList<Terminal>& terminals()
{
    static const QList<Terminal> list{
        {"x-terminal-emulator", {QStringLiteral("-e")}}, {"xdg-terminal-exec", {}},
        {"gnome-terminal", {QStringLiteral("--")}},      {"konsole", {QStringLiteral("-e")}},
        {"xfce4-terminal", {QStringLiteral("-x")}},      {"xterm", {QStringLiteral("-e")}},
    };
    return list;
}

QString findOnPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

QString displayCommand(const QString& idePath, const QString& file)
{
    return idePath + QLatin1Char(' ') + file;
}

LaunchPlan planLaunch(const QString& idePath, const QString& file, const ProgramFinder& finder)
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
    if (!idePath.contains(QLatin1Char('/'))) {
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

#ifndef Q_OS_WIN
    const ProgramFile kind = programFile(resolved);
    if (kind == ProgramFile::NotAProgram)
        return refused(document::FailureKind::NotAProgram);
    if (kind == ProgramFile::Terminal) {
        for (const Terminal& t : terminals()) {
            const QString terminal = find(QString::fromLatin1(t.name));
            if (terminal.isEmpty())
                continue;
            plan.program = terminal;
            plan.arguments = t.before;
            plan.arguments << idePath << file;
            return plan;
        }
        return refused(document::FailureKind::NoTerminal);
    }
#endif

    plan.program = idePath;
    plan.arguments = QStringList{file};
    return plan;
}

} // namespace ide
