#include "gui/translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace shell {

namespace {
// Texts Debian's Qt translations leave in English: the panes' context menu (QScintilla ships
// no Chinese) and the file types the file dialog gives folders and the like.
class OwnTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        static const QHash<QByteArray, QHash<QByteArray, QString>> texts{
            {"QsciScintilla",
             {
                 {"&Undo", QStringLiteral("撤销(&U)")},
                 {"&Redo", QStringLiteral("重做(&R)")},
                 {"Cu&t", QStringLiteral("剪切(&T)")},
                 {"&Copy", QStringLiteral("复制(&C)")},
                 {"&Paste", QStringLiteral("粘贴(&P)")},
                 {"Delete", QStringLiteral("删除")},
                 {"Select All", QStringLiteral("全选")},
             }},
            {"QAbstractFileIconProvider",
             {
                 {"Drive", QStringLiteral("驱动器")},
                 {"File", QStringLiteral("文件")},
                 {"Folder", QStringLiteral("文件夹")},
                 {"File Folder", QStringLiteral("文件夹")},
                 {"Shortcut", QStringLiteral("快捷方式")},
                 {"Alias", QStringLiteral("替身")},
                 {"Unknown", QStringLiteral("未知")},
             }},
        };
        return texts.value(QByteArray(context)).value(QByteArray(sourceText));
    }
    bool isEmpty() const override { return false; }
};
} // namespace

bool installChineseTranslations(QCoreApplication& app)
{
    // What Qt words by the default locale comes out Chinese too: the file types of the file
    // dialogs (MIME descriptions), numbers and dates.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    QCoreApplication::installTranslator(new OwnTextsTranslator(&app));

    auto* qtbase = new QTranslator(&app);
    if (!qtbase->load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
                      QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtbase;
        return false;
    }
    return QCoreApplication::installTranslator(qtbase);
}

} // namespace shell
