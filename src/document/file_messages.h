#pragma once

#include "document/sectioned_source.h"

class QWidget;

// The messages of the document commands: modal boxes over the main window, in Chinese, each
// naming the file and the reason.
namespace filemessages {
void cannotOpen(QWidget* owner, const FileResult& result);
void cannotSave(QWidget* owner, const FileResult& result);
void invalidBytesReplaced(QWidget* owner, const ReadResult& result);
} // namespace filemessages
