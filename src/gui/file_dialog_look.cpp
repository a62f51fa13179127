#include "gui/file_dialog_look.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTreeView>

namespace shell {
namespace {

// The columns of QFileSystemModel.
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;
constexpr int dateColumn = 3;

// Qt formats the size and date columns by the system's locale, whatever the default locale
// says ("126 bytes", English dates under C.UTF-8); the interface is Chinese in every locale.
class ChineseDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole ||
            (index.column() != sizeColumn && index.column() != dateColumn))
            return QIdentityProxyModel::data(index, role);
        static const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript,
                                     QLocale::China);
        const QModelIndex source = mapToSource(index);
        if (index.column() == sizeColumn)
            // KB and MB of 1024, as a Chinese desktop writes them.
            return files->isDir(source)
                       ? QString()
                       : chinese.formattedDataSize(files->size(source), 2,
                                                   QLocale::DataSizeTraditionalFormat);
        return chinese.toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

// Qt's file dialog reads and writes its settings through a QSettings of organization
// "QtProject" in its constructor and its destructor only. For just those moments the user's
// settings folder is a place that can never be a folder, so the dialog reads nothing and
// writes nothing; then the folder is put back as it was. No event loop runs in between, and
// the program makes no settings on other threads.
class DialogSettingsAside {
public:
    DialogSettingsAside()
    {
#ifndef Q_OS_WIN
        for (QSettings::Format format : formats) {
            // What QSettings uses now, the default or a folder set before: the folder of a
            // settings file that is never made.
            const QSettings probe(format, QSettings::UserScope,
                                  QStringLiteral("korvane-unused-probe"));
            m_folders.append(QFileInfo(probe.fileName()).path());
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/unsaved"));
        }
#endif
    }
    ~DialogSettingsAside()
    {
        for (qsizetype i = 0; i < m_folders.size(); ++i)
            QSettings::setPath(formats[i], QSettings::UserScope, m_folders[i]);
    }
    DialogSettingsAside(const DialogSettingsAside&) = delete;
    DialogSettingsAside& operator=(const DialogSettingsAside&) = delete;

private:
    // The dialog's QSettings takes the default format, which a program may have made INI.
    static constexpr QSettings::Format formats[] = {QSettings::NativeFormat, QSettings::IniFormat};
    QStringList m_folders;
};

} // namespace

void FileDialogDeleter::operator()(QFileDialog* dialog) const
{
    const DialogSettingsAside aside;
    delete dialog;
}

FileDialogPtr makeFileDialog(QWidget* owner)
{
    const DialogSettingsAside aside;
    return FileDialogPtr(new QFileDialog(owner));
}

void prepareFileDialog(QFileDialog& dialog)
{
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog))
        return;
    dialog.setProxyModel(new ChineseDetails(&dialog));

    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    // Size, type and date as wide as what they show; the names take the rest.
    QHeaderView* header = view->header();
    for (int column : {sizeColumn, typeColumn, dateColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setStretchLastSection(false);

    // Room for those three and a name column of some thirty characters beside the side bar.
    const int em = dialog.fontMetrics().horizontalAdvance(QLatin1Char('M'));
    QSize size(em * 72, em * 34);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.sizeHint()));
}

} // namespace shell
