#include "ours_open.h"

#include "shell/commands.h"
#include "shell/common_dialog.h"
#include "shell/editor_window.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"

#include <QFile>
#include <QStringDecoder>

namespace bench {

QString readText(const QString& path, const char* encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(encoding);
    return decoder.decode(file.readAll());
}

void openInForm1(const QString& path)
{
    Form1& form = windows::the<Form1>();
#if __has_include("document/sectioned_source.h")
    (void)form;
    CommonDialog::setAnswerer(
        [path](CommonDialog::Mode, const CommonDialog&) { return std::optional<QString>(path); });
    commands::openSource();
    CommonDialog::setAnswerer({});
#else
    // Until the file commands exist: their steps by hand.
    const QString text =
        readText(path, path.endsWith(QLatin1String(".gb18030.pas")) ? "GB18030" : "UTF-8");
    const qsizetype at = text.indexOf(QLatin1String("{main}"), 1, Qt::CaseInsensitive);
    form.Text1->setText(text.left(at));
    form.Text2->setText(text.mid(at));
#endif
}

} // namespace bench
