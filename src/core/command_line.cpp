/*
 * Handles what must be settled before the editor has a window: the help and version options, a
 * missing display, and a platform that fails to start. An early check returns an exit status, or
 * nothing when the start should go on. Around the platform's start, Qt's messages are held in a
 * list, then either replayed to the previous handler or, on a fatal one, replaced by a short
 * explanation. All text leaves through one printing function.
 */
#include "core/command_line.h"

#include "core/code_page.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shell::startup {
namespace {

QString helpText()
{
    return QStringLiteral(
        "用法：korvane [--help | --version]\n"
        "KORVANE PASCAL语言编辑器：在两栏中编辑 Pascal 程序（说明部分和主程序部分），\n"
        "存成一个普通的 Pascal 源文件，并用你选好的 Pascal IDE（例如 fp）运行它。\n"
        "编辑器需要图形桌面；文件从菜单 文件 → 打开 打开，其他命令行参数都被忽略。\n"
        "  --help     显示本说明后退出\n"
        "  --version  显示版本后退出\n"
        "\n"
        "Usage: korvane [--help | --version]\n"
        "KORVANE is a Pascal editor with a Chinese interface: it edits a program in two panes\n"
        "(the declaration part and the main program part), keeps it in one plain Pascal source\n"
        "file and runs it in the Pascal IDE of your choice (such as fp).\n"
        "It needs a graphical desktop; files are opened from its menu (文件 → 打开, File → Open)\n"
        "and every other command-line argument is ignored.\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "\n"
        "更多 / More: man korvane\n");
}

QString versionText()
{
    return QStringLiteral("KORVANE PASCAL语言编辑器 " KORVANE_VERSION "\n"
                          "Copyright (c) 2026 qmr\n"
                          "MIT 许可证 / MIT License\n");
}

// An empty reason leaves out the brackets; "DISPLAY=:5" ends the English half with
// "(DISPLAY=:5).".
QString noDisplayText(const QString& reason)
{
    QString zh = QStringLiteral("KORVANE PASCAL语言编辑器需要图形桌面，请在桌面会话中启动");
    QString en = QStringLiteral("KORVANE needs a graphical desktop: start it in a desktop session");
    if (!reason.isEmpty()) {
        zh += QStringLiteral("（%1）").arg(reason);
        en += QStringLiteral(" (%1)").arg(reason);
    }
    return zh + QStringLiteral("。 / ") + en + QStringLiteral(".\n");
}

// In the locale's character set where it holds every character, else in UTF-8.
void print(std::FILE* stream, const QString& text)
{
    // Takes the locale from the environment first: outside Windows the code page is read from the
    // current locale, which would otherwise still be "C".
    std::setlocale(LC_ALL, "");
    const document::encoding::Encoded local =
        document::encoding::encode(text, document::codepage::systemCodePage());
    const QByteArray bytes = local.ok ? local.bytes : text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// A variable that is set but empty counts as not set.
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Only looks for a choice, not at its value: an explicitly chosen platform may need no display, so
// the early check must not refuse it.
bool choosesPlatform(int argc, char* argv[])
{
    if (isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}
#endif

// The context's strings are Qt's static ones (source file names, category names), so the
// pointers can be kept; only the text needs a copy.
struct Held {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
// Not null exactly while messages are being held, so turning holding on or off twice in a row does
// nothing the second time.
QList<Held>* held = nullptr;

void holdOrExplain(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        held->append({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // Qt's own words for the failure are the first thing its platform plugin said; its
    // closing advice (reinstall the application) does not fit a missing display.
    QString reason;
    for (const Held& h : std::as_const(*held)) {
        // The prefix is 7 characters long, so "qt.qpa.xcb" matches and "qt.widgets" does not; the
        // first match wins.
        if (h.category && std::strncmp(h.category, "qt.qpa.", 7) == 0) {
            reason = h.text;
            break;
        }
    }
    if (reason.isEmpty() && isSet("DISPLAY"))
        reason = QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(std::getenv("DISPLAY"));
    print(stderr, noDisplayText(reason));
    // Qt aborts once a handler returns from a fatal message, so the process ends here with status
    // 1, without running exit handlers or static destructors.
    std::_Exit(1);
}

} // namespace

// The first known option decides: "--version --help" prints the version. An empty result means the
// start goes on.
std::optional<int> answerBeforeStart(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print(stdout, helpText());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            print(stdout, versionText());
            return 0;
        }
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt would pick xcb and abort on finding no display.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !choosesPlatform(argc, argv)) {
        print(stderr, noDisplayText(QString()));
        return 1;
    }
#endif
    return std::nullopt;
}

void explainPlatformFailure(bool on)
{
    if (on && !held) {
        // The list must exist before the handler is installed, because the handler appends to it
        // without a check.
        held = new QList<Held>;
        previousHandler = qInstallMessageHandler(holdOrExplain);
        return;
    }
    if (!on && held) {
        // The previous handler goes back first, so that a message arriving during the replay
        // reaches it and not the list being taken apart.
        qInstallMessageHandler(previousHandler);
        const QList<Held> messages = std::move(*held);
        delete held;
        held = nullptr;
        for (const Held& h : messages) {
            const QMessageLogContext context(h.file, h.line, h.function, h.category);
            previousHandler(h.type, context, h.text);
        }
    }
}

} // namespace shell::startup
