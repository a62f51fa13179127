#pragma once

class QLabel;
class QRect;
class QString;
class QWidget;

namespace shell {

// The two looks of the program's labels.

// Flat with a one-pixel border, in the colours of a text field: the captions over the panes
// and over the IDE path.
void styleAsFieldCaption(QLabel* label);

// No background of its own and blue text: the lines drawn over the title picture.
void styleOverPicture(QLabel* label);

// A label with its name, caption and place in its parent, styled by one of the above.
QLabel* placeLabel(const QString& objectName, const QString& caption, const QRect& place,
                   QWidget* parent, void (*style)(QLabel*));

} // namespace shell
