#pragma once

#include <Qsci/qsciscintilla.h>

class QString;
class QWidget;

namespace bench {

// The floor of the pane rows: QScintilla as it comes, given only what our panes share with any
// Pascal editor (UTF-8, the Pascal lexer, the pane font), at the size of the declaration pane.
class FloorPane : public QsciScintilla {
public:
    FloorPane();
};

// Paints `window` and its children now, as a first show or a change would, and flushes the
// result to the (offscreen) screen.
void paintNow(QWidget* window);

// Closes a window that deletes itself on close and lets that deletion happen now, so the next
// use of the window creates it afresh.
void closeNow(QWidget* window);

// One keystroke in seconds: press and release delivered to the pane, then everything they
// cause (restyling, the layout of the changed line, the repaint and its flush, the
// accessibility events) processed.
double keystroke(QWidget* pane, int key, const QString& text);

} // namespace bench
