#pragma once

#include <QtGlobal>

#include <optional>

// How much Open may read: what the panes can hold and what the machine's memory allows.
namespace document {

struct OpenLimits {
    // The most UTF-8 bytes one pane is given. The editor component counts positions in int,
    // and the pane reserves room for typing on top of its text (source_pane.cpp).
    qint64 paneBytes = 0;
    // The most bytes a file may hold to be read at all: the least of what two full panes and
    // the framing come from (a character of a GB18030 file may take four bytes where UTF-8
    // takes three, so such a file may be a third longer than its text) and of what memory
    // allows while a file that is UTF-8 is read and shown.
    qint64 fileBytes = 0;
    // The same for a file that has to be decoded from another encoding, which holds the file,
    // its text as UTF-16 and the panes' UTF-8 at once.
    qint64 decodedFileBytes = 0;
};

// From the component's limit and the machine's memory (its physical memory, or less where the
// process's resource limits allow less).
OpenLimits openLimits();

namespace testing {
// Figures a test sets instead of the machine's; pass nullopt to go back to them.
void setOpenLimitsOverride(std::optional<OpenLimits> limits);
} // namespace testing

} // namespace document
