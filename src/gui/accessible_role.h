#pragma once

#include <QAccessible>

class QWidget;

namespace shell {

// Has assistive technologies meet the widget in this role instead of the one Qt gives its
// class: a borderless picture window as a window (not an unnamed filler), a rule as a
// separator (not a frame, which reads like a control). Call before anything asks for the
// widget's accessible interface, which is made once.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace shell
