#include "gui/common_dialog.h"

#include "gui/file_dialog_look.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

namespace shell {

namespace {
testing::DialogAnswerer& answerer()
{
    static testing::DialogAnswerer a;
    return a;
}
bool& useNative()
{
    static bool native = true;
    return native;
}

struct FilterEntry {
    QString name;
    QString pattern;
};

QList<FilterEntry> parseFilter(const QString& filter)
{
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts[i], parts[i + 1]});
    return entries;
}

// Qt reads a filter's patterns from its last parenthesised group, and its "*.*" needs a dot in
// the name, where the Windows meaning is "every file". So each entry carries its real pattern
// in a group of its own, and the dialog hides that group: the user sees the names as written.
QString qtFilter(const FilterEntry& e)
{
    const QString pattern = e.pattern == QLatin1String("*.*") ? QStringLiteral("*") : e.pattern;
    return e.name + QStringLiteral(" (") +
           QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
}
} // namespace

CommonDialog::CommonDialog(QWidget* owner, const QString& objectName)
    : QObject(owner), m_owner(owner)
{
    setObjectName(objectName);
}

QStringList CommonDialog::filterNames() const
{
    QStringList names;
    for (const FilterEntry& e : parseFilter(m_filter))
        names.append(e.name);
    return names;
}

void testing::setDialogAnswerer(DialogAnswerer a)
{
    answerer() = std::move(a);
}

void testing::setUseNativeDialogs(bool native)
{
    useNative() = native;
}

bool CommonDialog::showOpen()
{
    return run(Mode::Open);
}

bool CommonDialog::showSave()
{
    return run(Mode::Save);
}

bool CommonDialog::run(Mode mode)
{
    if (answerer()) {
        const std::optional<QString> chosen = answerer()(mode, *this);
        if (!chosen || chosen->isEmpty())
            return false;
        m_fileName = *chosen;
        return true;
    }

    // Every dialog is told where to start: left to itself, Qt's dialog starts where any file
    // dialog of the program was last, such as the IDE's folder for a Save.
    const FileDialogPtr made = makeFileDialog(m_owner);
    QFileDialog& dialog = *made;
    dialog.setObjectName(objectName() + QStringLiteral("Dialog"));
    dialog.setAcceptMode(mode == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(mode == Mode::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QFileDialog::Options options =
        QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite;
    if (!useNative())
        options |= QFileDialog::DontUseNativeDialog;
    dialog.setOptions(options);
    const QList<FilterEntry> entries = parseFilter(m_filter);
    if (!entries.isEmpty()) {
        QStringList filters;
        for (const FilterEntry& e : entries)
            filters.append(qtFilter(e));
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    const QFileInfo kept(m_fileName);
    if (!m_fileName.isEmpty() && kept.absoluteDir().exists()) {
        dialog.selectFile(kept.absoluteFilePath());
    } else {
        dialog.setDirectory(!m_initialDir.isEmpty() && QFileInfo(m_initialDir).isDir()
                                ? m_initialDir
                                : QDir::currentPath());
        if (!m_fileName.isEmpty())
            dialog.selectFile(kept.fileName());
    }
    prepareFileDialog(dialog);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    m_fileName = files.first();
    return true;
}

} // namespace shell
