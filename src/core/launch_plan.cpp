#include "core/launch_plan.h"

#include "core/terminal_rule.h"

#include "core/code_page.h"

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

// Debian's x-terminal-emulator is often lxterm or uxterm (scripts that start xterm with a
// bitmap font for the locale) or xterm itself, reached through the alternatives links. Their
// fonts have no Chinese, and in the C locale xterm reads the output as Latin-1, so a program's
// Chinese showed as blanks or mojibake. xterm itself is started instead, with a scalable font
// (fontconfig adds the Chinese glyphs "Monospace" lacks, from the packaged AR PL UMing). The
// program prints its strings in the code page the source file was written in: where that is
// UTF-8 (the C locale included) xterm is told so, and "locale: false" keeps the locale from
// overriding it; in any other code page, such as GB18030, xterm follows the locale as usual.
QStringList xtermBefore()
{
    QStringList options{QStringLiteral("-fa"), QStringLiteral("Monospace"), QStringLiteral("-fs"),
                        QStringLiteral("11")};
    if (document::codepage::isUtf8(document::codepage::systemCodePage()))
        options << QStringLiteral("-u8") << QStringLiteral("-xrm")
                << QStringLiteral("*locale: false");
    options << QStringLiteral("-e");
    return options;
}

// The xterm to start when the terminal found is xterm or one of its wrappers, else empty.
QString xtermBehind(const QString& terminal, const ProgramFinder& find)
{
    static const QStringList wrappers{QStringLiteral("uxterm"), QStringLiteral("lxterm"),
                                      QStringLiteral("koi8rxterm")};
    const QString target = QFileInfo(terminal).canonicalFilePath();
    const QString real = target.isEmpty() ? terminal : target;
    const QString name = QFileInfo(real).fileName();
    if (name == QLatin1String("xterm"))
        return real;
    return wrappers.contains(name) ? find(QStringLiteral("xterm")) : QString();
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
            const QString xterm = xtermBehind(terminal, find);
            plan.program = xterm.isEmpty() ? terminal : xterm;
            plan.arguments = xterm.isEmpty() ? t.before : xtermBefore();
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
