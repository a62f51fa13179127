// What keeping a copy of the discarded panes adds to New.
#include "rows_kept.h"

#include "core/kept_copies.h"
#include "gui/editor_window.h"
#include "gui/file_commands.h"
#include "gui/keep_panes.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace bench {

namespace {

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 2) + QStringLiteral("ms");
}

// Times one New, its repaint included. Both variants run the same steps on the same text; they
// differ only in whether the panes are marked as stored beforehand.
double timeNew(Form1& form, const Program& program, bool changed)
{
    // Untimed: no undo history from earlier rounds, the panes filled and painted.
    form.Text1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    form.Text2->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    form.Text1->setText(program.declaration);
    form.Text2->setText(program.mainText);
    // Marked after both texts are set, so that the mark covers the text New is about to discard.
    if (!changed)
        document::markPanesAsStored(form);
    // Events left over from filling the panes are processed here, so they don't count towards New.
    QCoreApplication::processEvents();
    return timed([&] {
        commands::newDocument();
        QCoreApplication::processEvents();
    });
}

} // namespace

Row keptNewRow(const QString& name, const Program& program, double limitSeconds, int rounds)
{
    QTemporaryDir state;
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));

    Form1& form = shell::windows::showWindow<Form1>();
    const Pair p = timePair(
        rounds, [&] { return timeNew(form, program, true); },
        [&] { return timeNew(form, program, false); });
    // Counted while XDG_STATE_HOME still points into `state`, whose folder is deleted when this
    // function returns.
    const qsizetype copies =
        QDir(document::kept::folder()).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    form.close();
    QCoreApplication::processEvents();

    // `qgetenv` gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so each is put back as it was.
    if (oldState.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", oldState);

    // With 30 ms against 20 ms and a limit of 0.02 s, 10 ms is added and the ratio is 0.5.
    const double added = p.ours - p.floor;
    const double mib =
        double(program.declaration.toUtf8().size() + program.mainText.toUtf8().size()) /
        (1024 * 1024);
    return {name, added / limitSeconds, 1.0,
            QStringLiteral("with_copy=%1 without=%2 added=%3 (limit %4, %5 MiB, %6 copies)")
                .arg(ms(p.ours), ms(p.floor), ms(added), ms(limitSeconds))
                .arg(mib, 0, 'f', 2)
                .arg(copies)};
}

} // namespace bench
