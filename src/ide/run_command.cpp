#include "shell/commands.h"

#include "document/sectioned_source.h"
#include "ide/ide_location_window.h"
#include "ide/ide_message.h"
#include "ide/launch_plan.h"
#include "ide/temp_source.h"
#include "shell/editor_window.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"

#include <QLineEdit>
#include <QProcess>

namespace commands {

void showIdeLocation()
{
    windows::showWindow<Form4>();
}

// Writes the panes to the temporary file as Save would, then starts the IDE on it and returns
// at once. Writing it is not a save: savemun keeps its state. Nothing is started when the
// file could not be written, since the IDE would open an old program.
void run()
{
    Form1* form = windows::existing<Form1>();
    if (!form)
        return;

    const ide::TempSourceResult temp = ide::tempSourceFile();
    if (!temp.ok) {
        ide::showMessage(form,
                         QStringLiteral("无法使用临时文件夹 %1。\n原因：%2\nPASCAL IDE 没有启动。")
                             .arg(temp.path, temp.reason));
        return;
    }
    const FileResult written =
        writeSectionedSource(temp.path, form->Text1->text(), form->Text2->text());
    if (!written.ok) {
        ide::showMessage(
            form, QStringLiteral("无法写入临时文件 %1。\n原因：%2\nPASCAL IDE 没有启动。")
                      .arg(written.path.isEmpty() ? temp.path : written.path, written.reason));
        return;
    }

    // Reading the field creates the location window, hidden, with the stored path.
    const QString idePath = windows::the<Form4>().Text1->text();
    const ide::LaunchPlan plan = ide::planLaunch(idePath, temp.path);
    const QString command = ide::displayCommand(idePath, temp.path);
    switch (plan.problem) {
    case ide::LaunchPlan::Problem::None:
        break;
    case ide::LaunchPlan::Problem::EmptyPath:
        ide::showMessage(form,
                         QStringLiteral("还没有选择 PASCAL IDE。\n请在“设置”→“PASCAL IDE所在位置”"
                                        "中选择 PASCAL IDE 的程序文件。"));
        return;
    case ide::LaunchPlan::Problem::NoTerminal:
        ide::showMessage(
            form, QStringLiteral("无法启动 PASCAL IDE：%1\n原因：%2").arg(command, plan.reason));
        return;
    default:
        ide::showMessage(form, QStringLiteral("无法启动 PASCAL IDE：%1\n程序：%2\n原因：%3")
                                   .arg(command, idePath, plan.reason));
        return;
    }

    // No shell: the program gets its arguments as they are; the working folder is inherited.
    QProcess process;
    process.setProgram(plan.program);
    process.setArguments(plan.arguments);
    if (!process.startDetached())
        ide::showMessage(form, QStringLiteral("无法启动 PASCAL IDE：%1\n程序：%2\n原因：%3")
                                   .arg(command, plan.program, process.errorString()));
}

} // namespace commands
