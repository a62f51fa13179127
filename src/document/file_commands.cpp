/*
 * Moves text between Form1's two panes and a source file picked in the dialogs of Codi1. Opening
 * reads the file into a ReadResult and fills Text1 and Text2 only when that succeeded; saving
 * hands both pane texts to writeSectionedSource. A dialog that returns false, or an empty path,
 * ends either command without a message. The functions in the commands namespace only forward to
 * the ones above them.
 */
#include "document/file_commands.h"

#include "document/sectioned_source.h"
#include "shell/commands.h"
#include "shell/common_dialog.h"
#include "shell/editor_window.h"
#include "shell/messages.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"

#include <QAction>
#include <QGuiApplication>

namespace {
// A large file takes a moment to read and to show; the cursor says so.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

void NewDocument()
{
    Form1& form = windows::the<Form1>();
    form.Text1->setText(QString());
    form.Text2->setText(QString());
}

void OpenSource()
{
    Form1& form = windows::the<Form1>();
    if (!form.Codi1->showOpen())
        return;
    const QString path = form.Codi1->fileName();
    if (path.isEmpty())
        return;

    ReadResult result;
    {
        // The inner block ends before any message is shown, so the wait cursor is gone by the time
        // the user has to answer a box.
        BusyCursor busy;
        result = readSectionedSource(path, *form.rtf1);
        if (result.ok()) {
            // Each text is released as soon as its pane holds it.
            form.Text1->setText(std::move(result.declaration));
            form.Text2->setText(std::move(result.mainText));
        }
    }
    if (!result.ok())
        messages::show(&form, {messages::Action::Open, result.failure, {}});
    else if (result.replacedInvalidBytes)
        messages::show(&form, {messages::Action::InvalidBytes,
                               document::failure(document::FailureKind::None, path),
                               {}});
}

bool Module1::SaveSource()
{
    Form1& form = windows::the<Form1>();
    if (!form.Codi1->showSave())
        return false;
    const QString path = form.Codi1->fileName();
    if (path.isEmpty())
        return false;

    document::Failure failure;
    {
        BusyCursor busy;
        failure = writeSectionedSource(path, form.Text1->text(), form.Text2->text());
    }
    if (failure.failed()) {
        messages::show(&form, {messages::Action::Save, failure, {}});
        return false;
    }
    form.savemun->setEnabled(false);
    return true;
}

void SaveAs()
{
    // The result is ignored: a successful save leaves savemun disabled, and the next line enables
    // it again, as it does after a cancelled or failed one.
    Module1::SaveSource();
    windows::the<Form1>().savemun->setEnabled(true);
}

namespace commands {
void newDocument()
{
    NewDocument();
}
void openSource()
{
    OpenSource();
}
void saveSource()
{
    Module1::SaveSource();
}
void saveAs()
{
    SaveAs();
}
} // namespace commands
