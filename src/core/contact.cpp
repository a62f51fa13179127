/*
 * Keeps each address in one function, and the captions call it, so text shown and address cannot
 * drift apart.
 */
#include "core/contact.h"

namespace info::contact {

QString homepage()
{
    return QStringLiteral("https://korvane.example.org/");
}

QString emailAddress()
{
    return QStringLiteral("korvane@example.org");
}

QString homepageCaption()
{
    return QStringLiteral("我的主页：") + homepage();
}

QString emailCaption()
{
    return QStringLiteral("我的E-mail：") + emailAddress();
}

} // namespace info::contact
