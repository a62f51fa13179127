#pragma once

#include "core/sectioned_source.h"
#include "core/text_buffer.h"

#include <QString>
#include <QStringDecoder>

namespace testing {

// What Open puts in the two panes, as text to compare: the file read as the Open command reads
// it, the two parts converted from UTF-8 with every character kept (a U+FEFF in the first
// place included).
struct OpenedPanes {
    document::Failure failure;
    bool ok() const { return !failure.failed(); }
    QString declaration;
    QString mainText;
    bool hadMainMarker = false;
    bool replacedInvalidBytes = false;
    QString encoding;
};

inline QString fromUtf8Exactly(const QByteArray& utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

inline OpenedPanes readAsOpen(const QString& path)
{
    document::TextBuffer buffer;
    const document::Utf8ReadResult r = document::readSectionedSourceUtf8(path, buffer);
    return {r.failure,       fromUtf8Exactly(r.declaration), fromUtf8Exactly(r.mainText),
            r.hadMainMarker, r.replacedInvalidBytes,         r.encoding};
}

} // namespace testing
