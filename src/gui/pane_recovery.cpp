#include "gui/pane_recovery.h"

#include "gui/editor_window.h"
#include "gui/source_pane.h"

#include <cstdint>

namespace document {

namespace {

using recovery::Millis;

Millis since(recovery::Clock::time_point t)
{
    return std::chrono::duration_cast<Millis>(recovery::Clock::now() - t);
}

// The pane's bytes where the editor keeps them, on both sides of its gap: asking for the two
// ranges apart moves nothing (one range across the gap would move it, a copy of up to half
// the text, and the next keystroke would move it back).
std::array<recovery::Piece, 2> bytesOf(shell::SourcePane* pane)
{
    using Base = QsciScintillaBase;
    const auto length = qsizetype(pane->SendScintilla(Base::SCI_GETLENGTH));
    std::array<recovery::Piece, 2> pieces;
    if constexpr (sizeof(long) >= sizeof(void*)) {
        const auto gap = std::min(length, qsizetype(pane->SendScintilla(Base::SCI_GETGAPPOSITION)));
        const auto at = [pane](qsizetype from, qsizetype size) {
            const long p = pane->SendScintilla(Base::SCI_GETRANGEPOINTER,
                                               static_cast<unsigned long>(from), long(size));
            return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(p));
        };
        if (gap > 0)
            pieces[0] = recovery::Piece{at(0, gap), gap};
        if (length > gap)
            pieces[1] = recovery::Piece{at(gap, length - gap), length - gap};
    } else {
        // Where a long cannot hold a pointer (64-bit Windows) only the whole text's pointer
        // comes back, which closes the gap first.
        pieces[0] = recovery::Piece{
            static_cast<const char*>(pane->SendScintillaPtrResult(Base::SCI_GETCHARACTERPOINTER)),
            length};
    }
    return pieces;
}

} // namespace

PaneRecovery::PaneRecovery(Form1& form) : QObject(&form), m_form(form), m_file(this)
{
    setObjectName(QStringLiteral("recovery"));
    // What an editor that ended without a word left behind is found among the kept copies.
    recovery::adoptOrphans();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PaneRecovery::onPause);
    connect(form.Text1, &shell::SourcePane::Change, this, &PaneRecovery::changed);
    connect(form.Text2, &shell::SourcePane::Change, this, &PaneRecovery::changed);
    // Typing went on while a copy was written: the next one follows the usual rules.
    connect(&m_file, &recovery::RecoveryFile::finished, this, [this] {
        if (m_unwritten && !m_timer.isActive())
            onPause();
    });
}

void PaneRecovery::changed()
{
    // Every keystroke comes here: the time noted, the timer started only when it is not
    // running already.
    m_lastChange = recovery::Clock::now();
    if (!m_unwritten) {
        m_unwritten = true;
        m_firstUnwritten = m_lastChange;
    }
    if (!m_timer.isActive())
        m_timer.start(std::min(recovery::testing::pause(), recovery::testing::longest()));
}

void PaneRecovery::onPause()
{
    if (!m_unwritten)
        return;
    const Millis wait =
        recovery::waitBeforeCopy(since(m_lastChange), since(m_firstUnwritten),
                                 recovery::testing::pause(), recovery::testing::longest());
    if (wait.count() > 0) {
        m_timer.start(wait);
        return;
    }
    if (m_file.writing())
        return; // written when the copy under way has ended
    copyNow();
}

bool PaneRecovery::copyNow()
{
    m_unwritten = false;
    const bool changed = m_form.Text1->isModified() || m_form.Text2->isModified();
    if (!changed) {
        // Undone back to what the file holds.
        m_file.discard();
        return false;
    }
    // Emptied: there is nothing to copy, and the last copy is left as it was in case the
    // emptying was a slip.
    if (m_form.Text1->length() == 0 && m_form.Text2->length() == 0)
        return false;
    if (m_file.write({bytesOf(m_form.Text1), bytesOf(m_form.Text2)}))
        return true;
    // Still writing the last one: this one follows it. Any other failure waits for the next
    // change.
    m_unwritten = m_file.writing();
    return false;
}

void PaneRecovery::panesStored()
{
    m_unwritten = false;
    m_timer.stop();
    m_file.discard();
}

PaneRecovery* recoveryOf(Form1& form)
{
    return form.findChild<PaneRecovery*>(QStringLiteral("recovery"), Qt::FindDirectChildrenOnly);
}

} // namespace document
