#pragma once

#include <QString>

// The program's two contact addresses, shown in the menu captions and handed to the desktop.
namespace info::contact {
QString homepage();     // a web address
QString emailAddress(); // the bare address, without "mailto:"
QString homepageCaption();
QString emailCaption();
} // namespace info::contact
