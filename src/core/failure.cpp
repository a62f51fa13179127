/*
 * Builds a one-line description of a Failure by starting from the name of its kind and appending
 * the fields that are filled in. describe() takes the name from kindName(), then adds the path and
 * what belongs to that kind. The old copy and the detail come last and depend on being non-empty,
 * not on the kind.
 */
#include "core/failure.h"

#include <cstring>

namespace document {
namespace {
const char* kindName(FailureKind kind)
{
    // Without a default case, a compiler that checks enum switches can report a new kind that has
    // no name here.
    switch (kind) {
    case FailureKind::None:
        return "None";
    case FailureKind::System:
        return "System";
    case FailureKind::IsFolder:
        return "IsFolder";
    case FailureKind::NotRegularFile:
        return "NotRegularFile";
    case FailureKind::ReadOnlyFile:
        return "ReadOnlyFile";
    case FailureKind::Unrepresentable:
        return "Unrepresentable";
    case FailureKind::UnknownCodePage:
        return "UnknownCodePage";
    case FailureKind::FolderIsLink:
        return "FolderIsLink";
    case FailureKind::NotAFolder:
        return "NotAFolder";
    case FailureKind::FolderOfOtherUser:
        return "FolderOfOtherUser";
    case FailureKind::FolderOpenToOthers:
        return "FolderOpenToOthers";
    case FailureKind::NoIdeChosen:
        return "NoIdeChosen";
    case FailureKind::ProgramMissing:
        return "ProgramMissing";
    case FailureKind::ProgramIsFolder:
        return "ProgramIsFolder";
    case FailureKind::NotAProgram:
        return "NotAProgram";
    case FailureKind::NoTerminal:
        return "NoTerminal";
    case FailureKind::StartFailed:
        return "StartFailed";
    case FailureKind::TooBig:
        return "TooBig";
    case FailureKind::TooBigForPane:
        return "TooBigForPane";
    case FailureKind::PartlyWritten:
        return "PartlyWritten";
    }
    return "?";
}
} // namespace

QString describe(const Failure& f)
{
    QString text = QString::fromLatin1(kindName(f.kind));
    if (!f.path.isEmpty())
        text += QStringLiteral(" ") + f.path;
    // strerror() gives its text in the locale's encoding, so it is not read as Latin-1 like the
    // names.
    if (f.kind == FailureKind::System || f.kind == FailureKind::PartlyWritten)
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(f.error));
    // The hex digits are not padded: 0x20AC gives U+20AC, but 0x41 gives U+41.
    if (f.kind == FailureKind::Unrepresentable)
        text += QStringLiteral(": U+%1 at line %2, column %3")
                    .arg(QString::number(uint(f.unstorable.character), 16).toUpper())
                    .arg(f.unstorable.line)
                    .arg(f.unstorable.column);
    // A size of -1 is printed as it stands, "-1 bytes".
    if (f.kind == FailureKind::TooBig || f.kind == FailureKind::TooBigForPane)
        text += QStringLiteral(": %1 bytes, limit %2").arg(f.size).arg(f.limit);
    if (f.kind == FailureKind::UnknownCodePage)
        text += QStringLiteral(": ") + QString::fromLatin1(f.unstorable.codePage);
    if (!f.oldCopy.isEmpty())
        text += QStringLiteral(", old bytes in ") + f.oldCopy;
    if (!f.detail.isEmpty())
        text += QStringLiteral(": ") + f.detail;
    return text;
}

} // namespace document
