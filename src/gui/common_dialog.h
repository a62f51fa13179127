#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace shell {

// A file dialog object that belongs to one window: it shows the system's modal open or save
// dialog over that window and keeps the full path chosen last, which the next dialog offers
// as its initial name, in its folder. A cancelled dialog leaves the kept name as it was. Each
// keeps its own folder: where no name is kept (or its folder is gone), the dialog starts in
// the initial directory, else in the working folder, whatever another dialog showed last.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    enum class Mode { Open, Save };

    CommonDialog(QWidget* owner, const QString& objectName);

    // Alternating descriptions and patterns separated by '|', e.g. "pas(*.pas)|*.pas|(*.*)|*.*".
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    // The descriptions of the filter, in order; the first one is selected.
    QStringList filterNames() const;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // Where the dialog starts when no name is kept; empty: the process's working folder.
    QString initialDirectory() const { return m_initialDir; }
    void setInitialDirectory(const QString& dir) { m_initialDir = dir; }

    // Modal over the owner. True when a file was chosen; fileName() is then its full path.
    bool showOpen();
    bool showSave();

private:
    bool run(Mode mode);

    QWidget* m_owner;
    QString m_filter;
    QString m_fileName;
    QString m_initialDir;
};

// Seams for tests.
namespace testing {
// Answer dialogs without showing them. The answerer gets the mode and the dialog object and
// returns the chosen path, or nothing for a cancel. Pass {} to remove it.
using DialogAnswerer =
    std::function<std::optional<QString>(CommonDialog::Mode, const CommonDialog&)>;
void setDialogAnswerer(DialogAnswerer answerer);
// For tests that drive the real dialog: Qt's own widget dialog instead of the platform's.
void setUseNativeDialogs(bool native);
} // namespace testing

} // namespace shell
