#pragma once

#include "core/sectioned_source.h"
#include "core/text_buffer.h"
#include "core/text_encoding.h"

#include <QString>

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

inline OpenedPanes readAsOpen(const QString& path)
{
    document::TextBuffer buffer;
    const document::Utf8ReadResult r = document::readSectionedSourceUtf8(path, buffer);
    return {r.failure,
            document::encoding::fromUtf8Exactly(r.declaration),
            document::encoding::fromUtf8Exactly(r.mainText),
            r.hadMainMarker,
            r.replacedInvalidBytes,
            r.encoding};
}

} // namespace testing
