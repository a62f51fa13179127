#include "core/launch_platform.h"

#include "core/code_page.h"
#include "core/terminal_rule.h"

#include <QFileInfo>

// On Linux a console program gets no window of its own: a terminal program is started inside
// the desktop's terminal emulator (see terminal_rule.h).
namespace ide::platform {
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

// Debian's x-terminal-emulator is often lxterm or uxterm (scripts that start xterm with a
// bitmap font for the locale) or xterm itself, reached through the alternatives links. Their
// fonts have no Chinese, and in the C locale xterm reads the output as Latin-1, so a program's
// Chinese showed as blanks or mojibake. xterm itself is started instead, with a scalable font
// (fontconfig adds the Chinese glyphs "Monospace" lacks, from the packaged AR PL UMing). The
// program prints its strings in the code page the source file was written in (the document's,
// as Save writes it): where that is UTF-8 (the C locale included) xterm is told so, and
// "locale: false" keeps the locale from overriding it; in any other code page, such as
// GB18030, xterm follows the locale as usual.
QStringList xtermBefore(const QByteArray& fileCodePage)
{
    QStringList options{QStringLiteral("-fa"), QStringLiteral("Monospace"), QStringLiteral("-fs"),
                        QStringLiteral("11")};
    if (document::codepage::isUtf8(fileCodePage.isEmpty() ? document::codepage::systemCodePage()
                                                          : fileCodePage))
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

document::FailureKind completePlan(LaunchPlan& plan, const QString& resolved,
                                   const QString& idePath, const QString& file,
                                   const ProgramFinder& find, const QByteArray& fileCodePage)
{
    const ProgramFile kind = programFile(resolved);
    if (kind == ProgramFile::NotAProgram)
        return document::FailureKind::NotAProgram;
    if (kind == ProgramFile::Terminal) {
        for (const Terminal& t : terminals()) {
            const QString terminal = find(QString::fromLatin1(t.name));
            if (terminal.isEmpty())
                continue;
            const QString xterm = xtermBehind(terminal, find);
            plan.program = xterm.isEmpty() ? terminal : xterm;
            plan.arguments = xterm.isEmpty() ? t.before : xtermBefore(fileCodePage);
            plan.arguments << idePath << file;
            return document::FailureKind::None;
        }
        return document::FailureKind::NoTerminal;
    }
    return document::FailureKind::None;
}

} // namespace ide::platform
