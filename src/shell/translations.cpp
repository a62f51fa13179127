/*
 * Installs the Chinese texts: a small built-in table for the panes' context menu and Qt's own
 * qtbase catalogue. Qt asks the translator installed last first, so the table answers what qtbase
 * leaves open.
 */
#include "shell/translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace shell {

namespace {
// QScintilla ships no Chinese texts for the panes' context menu; these few are ours.
class PaneMenuTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        static const QHash<QByteArray, QString> texts{
            {"&Undo", QStringLiteral("撤销(&U)")},  {"&Redo", QStringLiteral("重做(&R)")},
            {"Cu&t", QStringLiteral("剪切(&T)")},   {"&Copy", QStringLiteral("复制(&C)")},
            {"&Paste", QStringLiteral("粘贴(&P)")}, {"Delete", QStringLiteral("删除")},
            {"Select All", QStringLiteral("全选")},
        };
        // A null string tells Qt that this translator has no text, so the search goes on; an
        // unlisted source text gives the same.
        if (qstrcmp(context, "QsciScintilla") != 0)
            return QString();
        return texts.value(QByteArray(sourceText));
    }
    // No catalogue is loaded, so the base class would call this translator empty.
    bool isEmpty() const override { return false; }
};
} // namespace

bool installChineseTranslations(QCoreApplication& app)
{
    QCoreApplication::installTranslator(new PaneMenuTranslator(&app));

    auto* qtbase = new QTranslator(&app);
    if (!qtbase->load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
                      QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The result speaks for qtbase alone: the pane menu's translator stays installed after a
        // failed load.
        delete qtbase;
        return false;
    }
    return QCoreApplication::installTranslator(qtbase);
}

} // namespace shell
