/*
 * Sets up a bare QScintilla editor and drives widgets from code: painting, closing and key presses
 * finish before the call returns.
 */
#include "floor_pane.h"

#include "gui/geometry.h"
#include "gui/source_pane.h"
#include "measure.h"

#include <Qsci/qscilexerpascal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>

namespace bench {

FloorPane::FloorPane()
{
    setUtf8(true);
    auto* lexer = new QsciLexerPascal(this);
    const QFont font = shell::SourcePane::paneFont();
    lexer->setDefaultFont(font);
    // Style -1 stands for every style of the lexer.
    lexer->setFont(font, -1);
    setLexer(lexer);
    setFont(font);
    resize(shell::twipsSize(5775, 2295));
}

void paintNow(QWidget* window)
{
    // Queued events, such as a resize, go first; repaint() then paints at once instead of
    // scheduling an update.
    QCoreApplication::processEvents();
    window->repaint();
}

void closeNow(QWidget* window)
{
    window->close();
    // The null receiver takes in all objects, so other deletions already pending run here too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double keystroke(QWidget* pane, int key, const QString& text)
{
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(pane, &release);
    QCoreApplication::processEvents();
    return secondsBetween(start, Clock::now());
}

} // namespace bench
