#pragma once

#include "core/recovery_copy.h"

#include <QObject>
#include <QTimer>

class Form1;

namespace document {

// Keeps the main window's recovery copy (recovery_copy.h): written once the typing has paused
// (and now and then while it goes on) whenever the panes differ from what was last opened,
// saved or kept, and removed when they no longer do. A keystroke only notes the time; the
// copy is handed to a thread, so the window never waits for the disk.
class PaneRecovery : public QObject {
    Q_OBJECT
public:
    explicit PaneRecovery(Form1& form);

    // The panes hold what a file or a kept copy holds: the copy goes.
    void panesStored();
    // Writes the copy now when the panes need one (what the pause timer runs). True when a
    // copy was started.
    bool copyNow();

    recovery::RecoveryFile& file() { return m_file; }

private:
    void changed();
    void onPause();

    Form1& m_form;
    recovery::RecoveryFile m_file;
    QTimer m_timer;
    recovery::Clock::time_point m_lastChange;
    recovery::Clock::time_point m_firstUnwritten;
    bool m_unwritten = false;
};

// The main window's recovery, or null.
PaneRecovery* recoveryOf(Form1& form);

} // namespace document
