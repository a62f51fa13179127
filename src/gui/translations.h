#pragma once

class QCoreApplication;

namespace shell {

// The interface is Chinese whatever the system's language: Qt's own texts (dialog buttons,
// the file dialog) are loaded in Simplified Chinese where Qt's translations are installed
// (Debian: qt6-translations-l10n). Without them those texts stay in English.
bool installChineseTranslations(QCoreApplication& app);

} // namespace shell
