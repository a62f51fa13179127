#pragma once

#include "core/sectioned_source.h"
#include "gui/source_pane.h"

#include <functional>

namespace shell {

// Open's filling of a pane from a file read a piece at a time (pane_load.cpp). As with
// loadUtf8Text, the text goes in without a copy for undoing it; until the pane's commitLoad its
// old text can be put back with revertLoad. The component's buffers are sized for the whole
// text from the first piece on, so that they do not grow by copying it.
class SourcePane::Fill final : public document::PaneFill {
public:
    // `beforeBegin` runs first when the filling begins (Open keeps the panes there); false
    // from it, and the pane is left as it is.
    Fill(SourcePane& pane, std::function<bool()> beforeBegin);
    ~Fill() override;
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;

    bool begin() override;
    bool reserve(qsizetype bytes) override;
    bool append(QByteArrayView bytes) override;
    void discard() override;
    // Once the whole text is in: the pane set up for it and listened to again.
    void finish();

private:
    void speakAgain();

    SourcePane& m_pane;
    std::function<bool()> m_beforeBegin;
    bool m_begun = false;
    qsizetype m_room = 0;         // what the component's buffers hold
    qsizetype m_length = 0;       // the text put in
    qsizetype m_breaks = 0;       // its line breaks
    qsizetype m_checkedLines = 0; // the lines the memory was found for
    qsizetype m_line = 0;         // the length of its last line so far
    qsizetype m_longest = 0;
    qsizetype m_firstPiece = -1;   // the piece the pane's listeners were told of
    unsigned long m_eventMask = 0; // the notices the pane asks for, while it asks for none
};

} // namespace shell
