#include "gui/file_commands.h"

#include "core/sectioned_source.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/keep_panes.h"
#include "gui/messages.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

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

namespace commands {
void newDocument()
{
    Form1& form = shell::windows::the<Form1>();
    document::keepPanesBeforeDiscarding(form);
    form.Text1->setText(QString());
    form.Text2->setText(QString());
}

void openSource()
{
    Form1& form = shell::windows::the<Form1>();
    if (!form.Codi1->showOpen())
        return;
    const QString path = form.Codi1->fileName();
    if (path.isEmpty())
        return;

    document::Utf8ReadResult result;
    {
        BusyCursor busy;
        result = document::readSectionedSourceUtf8(path, *form.rtf1);
        if (result.ok()) {
            document::keepPanesBeforeDiscarding(form);
            // Each text is released as soon as its pane holds it.
            form.Text1->setUtf8Text(std::move(result.declaration));
            form.Text2->setUtf8Text(std::move(result.mainText));
            document::markPanesAsStored(form);
        }
    }
    if (!result.ok())
        shell::messages::show(&form, {shell::messages::Action::Open, result.failure, {}});
    else if (result.replacedInvalidBytes)
        shell::messages::show(&form, {shell::messages::Action::InvalidBytes,
                                      document::failure(document::FailureKind::None, path),
                                      {}});
}

void saveAs()
{
    Module1::SaveSource();
    shell::windows::the<Form1>().savemun->setEnabled(true);
}
} // namespace commands

void Module1::SaveSource()
{
    Form1& form = shell::windows::the<Form1>();
    if (!form.Codi1->showSave())
        return;
    const QString path = form.Codi1->fileName();
    if (path.isEmpty())
        return;

    document::Failure failure;
    {
        BusyCursor busy;
        failure = document::writeSectionedSource(path, form.Text1->text(), form.Text2->text());
    }
    if (failure.failed()) {
        shell::messages::show(&form, {shell::messages::Action::Save, failure, {}});
        return;
    }
    form.savemun->setEnabled(false);
    document::markPanesAsStored(form);
}
