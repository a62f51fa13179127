#include "ours_open.h"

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
    // Until the file commands exist: the same steps by hand (empty the panes, read, split at
    // the marker, fill the panes).
    Form1& form = windows::the<Form1>();
    form.Text1->setText(QString());
    form.Text2->setText(QString());
    const QString text = readText(path, path.endsWith(QLatin1String(".gb18030.pas")) ? "GB18030" : "UTF-8");
    const qsizetype at = text.indexOf(QLatin1String("{main}"), 1, Qt::CaseInsensitive);
    if (at < 0)
        return;
    form.Text1->setText(text.left(at));
    form.Text2->setText(text.mid(at));
}

} // namespace bench
