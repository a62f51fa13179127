#include "gui/about_window.h"

#include "gui/accessible_role.h"
#include "gui/geometry.h"
#include "gui/label_styles.h"
#include "gui/task_bar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {
// The credit line keeps the clicks it receives: a label would otherwise hand them on to the
// window beneath, and a click on the credit must not close the picture.
class CreditLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};
} // namespace

frmonshow::frmonshow()
{
    setObjectName(QStringLiteral("frmonshow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A frameless tool window without a parent: no caption, no owner, and on Windows no
    // task-bar button (X11 task bars need the hint at the end).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Qt leaves tool windows out of "last window closed". This one counts: it keeps the
    // program alive after the main window has gone, and closing it ends the program.
    setAttribute(Qt::WA_QuitOnClose, true);

    // Without a caption there is nothing else for a screen reader to announce when it opens.
    // The role first: naming the window already makes its accessible interface.
    shell::setAccessibleRole(this, QAccessible::Window);
    setAccessibleName(QStringLiteral("关于"));

    const QSize size = shell::twipsSize(6225, 4680);
    shell::centreOnPrimaryScreen(this, size);

    // It reaches past the right edge of the window, which clips it.
    Label1 = new CreditLabel(QStringLiteral("KORVANE 工作室 出品\n© 2026"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    shell::styleOverPicture(Label1);
    Label1->setGeometry(shell::twipsRect(4320, 3960, 2535, 495));

    // Once covered, only the About entry brings it back.
    shell::keepOffTaskBar(this);
}

void frmonshow::mousePressEvent(QMouseEvent* event)
{
    m_leftPressed = event->button() == Qt::LeftButton;
}

void frmonshow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release of the left button, both on the picture.
    const bool click = m_leftPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_leftPressed = false;
    if (click)
        close();
}
