#include "gui/label_styles.h"

#include <QLabel>

namespace shell {

void styleAsFieldCaption(QLabel* label)
{
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    label->setPalette(pal);
    // Named, not inherited: a parent drawn in another role (the main window's face colour)
    // would otherwise hand its role down and the caption would fill with that colour.
    label->setBackgroundRole(QPalette::Window);
    label->setForegroundRole(QPalette::WindowText);
}

void styleOverPicture(QLabel* label)
{
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(pal);
}

QLabel* placeLabel(const QString& objectName, const QString& caption, const QRect& place,
                   QWidget* parent, void (*style)(QLabel*))
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(objectName);
    style(label);
    label->setGeometry(place);
    return label;
}

} // namespace shell
