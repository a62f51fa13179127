#pragma once

#include <QObject>

class QsciScintillaBase;

namespace shell {

// Keeps a pane's horizontal scroll range as wide as the widest line it has shown, with room to
// type on: each time a shown line outgrows the range, the range grows to that line plus a
// view's width.
//
// The editor component can follow the widest line itself, but it widens the range by the few
// pixels of each key at the end of the widest line and applies the new range 50 ms after the
// key's paint, redrawing the whole view then: near the top of a file, where the lines typed
// into soon are the widest shown, every key kept the window busy for 50 ms more. Here a typed
// character's line is measured before the key's paint, and the shown lines after every paint
// (lines scrolled to or pasted), from the layouts the component has just made and keeps for
// its page.
class PaneScrollWidth : public QObject {
    Q_OBJECT
public:
    explicit PaneScrollWidth(QsciScintillaBase* pane);

    // Off: the range is left as the pane sets it (for a text whose lines are too long to lay
    // out again just to measure them). On: the range starts again from the lines shown.
    void follow(bool on);

private:
    void typed();
    void painted();
    // The widest of the lines from `first` to `last`, laid out as they are shown.
    long widestOf(long first, long last) const;
    void widenTo(long widest);

    QsciScintillaBase* m_pane;
    bool m_following = true;
};

} // namespace shell
