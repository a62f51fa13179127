/*
 * Finds the name of the system's 8-bit encoding and recognises two encodings by name. A name set
 * for tests lives in one shared static and wins over the real one while it is not empty.
 */
#include "core/code_page.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#endif

namespace document::codepage {
namespace {
QByteArray& override()
{
    static QByteArray name;
    return name;
}

// For comparison only: "utf-8" and "UTF_8" both become "UTF8", and "ANSI_X3.4-1968" becomes
// "ANSIX3.41968".
QByteArray normalised(QByteArray name)
{
    return name.toUpper().replace('-', "").replace('_', "");
}

#ifdef Q_OS_WIN
QByteArray realCodePage()
{
    const UINT acp = GetACP();
    if (acp == CP_UTF8)
        return "UTF-8";
    if (acp == 936)
        return "GBK";
    if (acp == 54936)
        return "GB18030";
    return "windows-" + QByteArray::number(acp);
}
#else
QByteArray realCodePage()
{
    // A null locale only asks for the current one, which stays "C", and so gives UTF-8, until
    // something calls setlocale.
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    const QByteArray name = locale ? QByteArray(locale) : QByteArray("C");
    if (name == "C" || name == "POSIX")
        return "UTF-8";
    const QByteArray codeset = nl_langinfo(CODESET);
    const QByteArray n = normalised(codeset);
    if (codeset.isEmpty() || n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII" || n == "646")
        return "UTF-8";
    return codeset;
}
#endif
} // namespace

QByteArray systemCodePage()
{
    return override().isEmpty() ? realCodePage() : override();
}

void testing::setSystemCodePageOverride(const QByteArray& name)
{
    override() = name;
}

bool isUtf8(const QByteArray& name)
{
    const QByteArray n = normalised(name);
    return n == "UTF8";
}

bool isGb18030(const QByteArray& name)
{
    return normalised(name) == "GB18030";
}

} // namespace document::codepage
