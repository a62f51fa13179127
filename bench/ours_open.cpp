/*
 * Reads input files plainly and runs the program's own Open command on Form1 without a user.
 * timeOpenInForm1() empties the panes, then times openInForm1() together with the paint that
 * follows.
 */
#include "ours_open.h"

#include "converters.h"
#include "floor_pane.h"
#include "measure.h"

#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/file_commands.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QFile>

namespace bench {

QString readText(const QString& path, const char* encoding)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Decoder decoder(encoding);
    return decoder.decode(file.readAll());
}

QByteArray readUtf8(const QString& path, const char* encoding)
{
    // UTF-8 bytes skip the decoder, so they are not checked for validity here.
    if (QByteArrayView(encoding) == "UTF-8") {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const QString text = readText(path, encoding);
    return text.toUtf8();
}

void openInForm1(const QString& path)
{
    shell::windows::the<Form1>();
    shell::testing::setDialogAnswerer(
        [path](shell::CommonDialog::Mode, const shell::CommonDialog&) {
            return std::optional<QString>(path);
        });
    commands::openSource();
    // An empty function replaces the answerer, so later dialogs do not get this path.
    shell::testing::setDialogAnswerer({});
}

double timeOpenInForm1(const QString& path)
{
    Form1& form = shell::windows::the<Form1>();
    form.Text1->setText(QString());
    form.Text2->setText(QString());
    // Without this paint, the repaint owed for emptying the panes would fall into the timed part.
    paintNow(&form);
    return timed([&] {
        openInForm1(path);
        paintNow(&form);
    });
}

} // namespace bench
