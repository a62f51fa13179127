#pragma once

#include <QByteArray>
#include <QString>

// What a file, folder or process operation came to. Core code returns it; the window that
// reports it turns it into a sentence (gui/messages.h), and tests check its kind.
namespace document {

enum class FailureKind {
    None,
    System,          // a system call refused: `error` holds its errno
    IsFolder,        // a folder where a file was wanted
    NotRegularFile,  // a pipe, a device or a socket where a file was wanted
    ReadOnlyFile,    // the user may not write the file: its mode, or on Windows its attribute
    Unrepresentable, // a character the code page cannot store: see `unstorable`
    UnknownCodePage, // no converter for the code page (`unstorable.codePage`): nothing stored
    // A private folder refused: the run's, or the one for kept copies.
    FolderIsLink,
    NotAFolder,
    FolderOfOtherUser,
    FolderOpenToOthers,
    // Starting the IDE.
    NoIdeChosen,
    ProgramMissing,
    ProgramIsFolder,
    NotAProgram,
    NoTerminal,
    StartFailed, // the process did not start: `detail` holds the system's words
    // A file too big to open: `size` (its reported size, -1 when it held more than that) is
    // over `limit` (openLimits()).
    TooBig,
    // One part of a file, as the pane's UTF-8 text, is `size` bytes, over `limit`.
    TooBigForPane,
    // A write in place stopped half-way (`error` holds its errno) and the old bytes could not
    // be put back: the file may be damaged. `oldCopy` holds them complete.
    PartlyWritten,
};

// Where the first character that the code page cannot hold stands in the panes.
struct Unstorable {
    bool inDeclaration = true;
    qsizetype line = 0;   // 1-based
    qsizetype column = 0; // 1-based, in characters (a surrogate pair is one)
    char32_t character = 0;
    QByteArray codePage;
};

struct Failure {
    FailureKind kind = FailureKind::None;
    QString path;  // the file, folder or program concerned
    int error = 0; // errno of the call that failed, for System
    QString detail;
    Unstorable unstorable;
    qint64 size = -1; // TooBig, TooBigForPane
    qint64 limit = 0;
    QString oldCopy; // PartlyWritten

    bool failed() const { return kind != FailureKind::None; }
};

inline Failure failure(FailureKind kind, const QString& path)
{
    Failure f;
    f.kind = kind;
    f.path = path;
    return f;
}

inline Failure systemFailure(const QString& path, int error)
{
    Failure f = failure(FailureKind::System, path);
    f.error = error;
    return f;
}

// The failure in a developer's words (its kind, path and the system's text), for test and
// benchmark output. What the user reads is worded by the windows' message module.
QString describe(const Failure& failure);

} // namespace document
