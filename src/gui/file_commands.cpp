#include "gui/file_commands.h"

#include "core/sectioned_source.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/keep_panes.h"
#include "gui/messages.h"
#include "gui/pane_fill.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QGuiApplication>

#include <cerrno>
#include <new>

namespace {
// A large file takes a moment to read and to show; the cursor says so.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The panes' history starts with the opened file, which counts as stored.
void commitPanes(Form1& form, const document::Utf8ReadResult& read)
{
    form.Text1->commitLoad();
    form.Text2->commitLoad();
    document::markPanesAsStored(form);
    // Saved again, the file keeps the encoding it came in.
    form.codePage = read.encoding.toLatin1();
    form.byteOrderMark = read.byteOrderMark;
}

bool keepPanes(Form1& form)
{
    try {
        document::keepPanesBeforeDiscarding(form);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Keeps a copy of the panes and fills them with what was read. Memory may run out on the way
// (the copy, the panes' own buffers): the panes then keep or get back their text, so that the
// program neither ends nor loses what it held. False when it ran out.
bool replacePanes(Form1& form, document::Utf8ReadResult& read)
{
    if (!keepPanes(form))
        return false;
    // Each text is released as soon as its pane holds it. The opened file starts the panes'
    // undo history: Undo does not go back to the text that was there before it.
    if (!form.Text1->loadUtf8Text(std::move(read.declaration)))
        return false;
    if (!form.Text2->loadUtf8Text(std::move(read.mainText))) {
        form.Text1->revertLoad();
        return false;
    }
    commitPanes(form, read);
    return true;
}

// The same once the declaration pane was filled as the file was read: the main program pane
// is emptied (the file had no "{main}").
bool finishStreamedPanes(Form1& form, shell::SourcePane::Fill& declaration,
                         const document::Utf8ReadResult& read)
{
    declaration.finish();
    if (!form.Text2->loadUtf8Text(QByteArray())) {
        form.Text1->revertLoad();
        return false;
    }
    commitPanes(form, read);
    return true;
}
} // namespace

namespace commands {
void newDocument()
{
    Form1& form = shell::windows::the<Form1>();
    document::keepPanesBeforeDiscarding(form);
    form.Text1->setText(QString());
    form.Text2->setText(QString());
    form.codePage.clear();
    form.byteOrderMark = false;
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
        // A file that goes whole into the declaration pane is read straight into it; the
        // panes are kept just before.
        shell::SourcePane::Fill declaration(*form.Text1, [&form] { return keepPanes(form); });
        result = document::openSectionedSource(path, declaration, *form.rtf1);
        const bool filled =
            result.ok() && (result.streamed ? finishStreamedPanes(form, declaration, result)
                                            : replacePanes(form, result));
        if (result.ok() && !filled)
            result.failure = document::systemFailure(path, ENOMEM);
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
        // Save As keeps the document's encoding too.
        document::WriteOptions options;
        options.codePage = form.codePage;
        options.byteOrderMark = form.byteOrderMark;
        failure = document::writeSectionedSourceUtf8(path, form.Text1->utf8(), form.Text2->utf8(),
                                                     options);
    }
    if (failure.failed()) {
        shell::messages::show(&form, {shell::messages::Action::Save, failure, {}});
        return;
    }
    form.savemun->setEnabled(false);
    document::markPanesAsStored(form);
}
