#include "gui/keep_panes.h"

#include "core/kept_copies.h"
#include "gui/editor_window.h"
#include "gui/pane_recovery.h"
#include "gui/source_pane.h"

namespace document {

void keepPanesBeforeDiscarding(Form1& form)
{
    // The editor's own save point says whether anything changed, so an unchanged document
    // costs no copy of its text.
    const bool changed = form.Text1->isModified() || form.Text2->isModified();
    const bool empty = form.Text1->length() == 0 && form.Text2->length() == 0;
    if (!kept::worthKeeping(changed, empty))
        return;
    if (kept::keepUtf8(form.Text1->utf8(), form.Text2->utf8()).ok())
        // Kept once is enough: a later trigger for the same text (New, then closing after
        // undoing it) writes no second copy.
        markPanesAsStored(form);
}

void markPanesAsStored(Form1& form)
{
    form.Text1->setModified(false);
    form.Text2->setModified(false);
    // Nothing left to recover after a crash.
    if (PaneRecovery* recovery = recoveryOf(form))
        recovery->panesStored();
}

} // namespace document
