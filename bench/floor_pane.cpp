#include "floor_pane.h"

#include "shell/geometry.h"
#include "shell/source_pane.h"

#include <Qsci/qscilexerpascal.h>

#include <QCoreApplication>

namespace bench {

FloorPane::FloorPane()
{
    setUtf8(true);
    auto* lexer = new QsciLexerPascal(this);
    const QFont font = shell::SourcePane::paneFont();
    lexer->setDefaultFont(font);
    lexer->setFont(font, -1);
    setLexer(lexer);
    setFont(font);
    resize(shell::twipsSize(5775, 2295));
}

void paintNow(QWidget* window)
{
    QCoreApplication::processEvents();
    window->repaint();
}

void closeNow(QWidget* window)
{
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace bench
