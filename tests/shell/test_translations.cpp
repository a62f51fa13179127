/*
 * Installs the program's Chinese translations once, before the tests build their widgets, then
 * compares the texts those widgets show. The pane's context menu is checked on every system; the
 * dialog buttons need Qt's own qtbase_zh_CN.qm and are skipped where that file is absent.
 */
#include "gui/source_pane.h"
#include "gui/translations.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// Whatever the system's language, the texts a user meets are Chinese.
class Translations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { shell::installChineseTranslations(*qApp); }

    void paneContextMenuIsChinese()
    {
        shell::SourcePane pane(QStringLiteral("Text1"));
        // The caller owns the menu, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(pane.createStandardContextMenu());
        QStringList texts;
        // Separators carry no text; the other entries are compared in menu order, so a moved or
        // added one fails too.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts, (QStringList{"撤销(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                     "删除", "全选"}));
    }

    void dialogButtonsAreChinese()
    {
        const QString qm =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFileInfo::exists(qm))
            QSKIP("Qt's translations are not installed (Debian: qt6-translations-l10n)");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

QTEST_MAIN(Translations)
#include "test_translations.moc"
