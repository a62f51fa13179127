#pragma once

class Form1;

namespace document {

// Called just before the panes' text is discarded (New, Open replacing it, the window closing,
// the session ending): keeps a copy of it when it differs from what was last opened or saved
// and is not empty (see kept_copies.h). Quiet and best effort: a copy that cannot be written
// is given up, and the caller goes on as if it had been.
void keepPanesBeforeDiscarding(Form1& form);

// The panes now hold what a file holds (it was just opened or saved), so their text needs no
// copy until it changes again.
void markPanesAsStored(Form1& form);

} // namespace document
