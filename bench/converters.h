#pragma once

#include <QtGlobal>

// The converters the rows find by name ("UTF-8", "GB18030"). On Linux Qt's own. Qt for Windows
// has no ICU and knows no GB18030 by name, so there the program's own converters, which use the
// system's code pages.
#ifdef Q_OS_WIN
#include "core/converter.h"

namespace bench {
using Decoder = document::encoding::Decoder;
using Encoder = document::encoding::Encoder;
} // namespace bench
#else
#include <QStringDecoder>
#include <QStringEncoder>

namespace bench {
using Decoder = QStringDecoder;
using Encoder = QStringEncoder;
} // namespace bench
#endif
