#include "gui/run_command.h"

#include "core/launch_plan.h"
#include "core/sectioned_source.h"
#include "core/temp_source.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/messages.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QLineEdit>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace commands {

void showIdeLocation()
{
    shell::windows::showWindow<Form4>();
}

// Writes the panes to the temporary file as Save would, then starts the IDE on it and returns
// at once. Writing it is not a save: savemun keeps its state. Nothing is started when the
// file could not be written, since the IDE would open an old program.
void run()
{
    Form1* form = shell::windows::existing<Form1>();
    if (!form)
        return;
    const auto tell = [form](shell::messages::Action action, const document::Failure& failure,
                             const QString& command = {}) {
        shell::messages::show(form, {action, failure, command});
    };

    const ide::TempSourceResult temp = ide::tempSourceFile();
    if (!temp.ok())
        return tell(shell::messages::Action::RunFolder, temp.failure);
    // Exactly what Save would write, in the document's encoding: a file that declares
    // {$codepage utf8} must reach the compiler in UTF-8 whatever the locale.
    document::WriteOptions options;
    options.codePage = form->codePage;
    options.byteOrderMark = form->byteOrderMark;
    const document::Failure written = document::writeSectionedSourceUtf8(
        temp.path, form->Text1->utf8(), form->Text2->utf8(), options);
    if (written.failed())
        return tell(shell::messages::Action::RunFile, written);

    // Reading the field creates the location window, hidden, with the stored path.
    const QString idePath = shell::windows::the<Form4>().Text1->text();
    const ide::LaunchPlan plan = ide::planLaunch(idePath, temp.path, {}, form->codePage);
    const QString command = ide::displayCommand(idePath, temp.path);
    if (!plan.ok())
        return tell(shell::messages::Action::RunStart, plan.failure, command);

    // No shell: the program gets its arguments as they are; the working folder is inherited.
    QProcess process;
    process.setProgram(plan.program);
    process.setArguments(plan.arguments);
#ifdef Q_OS_WIN
    // A console program started from a window program would get no console at all (Qt starts
    // it with CREATE_NO_WINDOW): it gets a console window of its own.
    if (plan.newConsole)
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags = (args->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
        });
#endif
    if (!process.startDetached()) {
        document::Failure failure =
            document::failure(document::FailureKind::StartFailed, plan.program);
        failure.detail = process.errorString();
        tell(shell::messages::Action::RunStart, failure, command);
    }
}

} // namespace commands
