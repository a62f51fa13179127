#include "core/sectioned_source.h"

#include "core/code_page.h"
#include "core/converted_pieces.h"
#include "core/framing.h"
#include "core/open_limits.h"
#include "core/plain_stream.h"
#include "core/regular_file.h"
#include "core/safe_save.h"
#include "core/string_literal.h"
#include "core/text_buffer.h"
#include "core/text_encoding.h"
#include "core/utf8_split.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace document {

namespace {
const QString kMainMarker = QString::fromLatin1(framing::kMainMarker);
const QString kCrLf = QString::fromLatin1(framing::kCrLf);

// The framing around the two texts, exactly as the writer puts it.
const QString kDeclarationFrame = QString::fromLatin1(framing::kDeclarationFrame);
const QString kMainFrame = QString::fromLatin1(framing::kMainFrame);

// The file's text as the buffer holds it: every line followed by CR LF, whether it ended in
// CR LF, a lone LF, a lone CR or the end of the file. A line break at the very end makes no
// extra empty line.
QString bufferTextOf(QString&& fileText, bool crLfBreaksOnly)
{
    // Most files already are as the buffer holds them: CR LF breaks only, and one at the end.
    if ((fileText.isEmpty() || fileText.endsWith(kCrLf)) && crLfBreaksOnly)
        return std::move(fileText);
    const QStringView text(fileText);
    QString out;
    out.reserve(text.size() + 2);
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.append(text.sliced(lineStart, i - lineStart));
        out.append(kCrLf);
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < n) {
        out.append(text.sliced(lineStart));
        out.append(kCrLf);
    }
    return out;
}

// The reader takes off exactly what the writer adds, so saving what was opened writes the
// same bytes: the header and "{head}" lines before the declaration (when both stand there),
// the line break after it, the "{main}" line before the main text and the file's final line
// break. Anything else, repeated marker lines included, belongs to the texts.
void stripDeclarationFrame(QString& declaration)
{
    if (declaration.startsWith(kDeclarationFrame))
        declaration.remove(0, kDeclarationFrame.size());
}

void stripTrailingBreak(QString& text)
{
    if (text.endsWith(kCrLf))
        text.chop(kCrLf.size());
}

// Where in the panes the character lies that stopped the encoder, or that there is no
// converter for the code page.
document::Failure unrepresentable(const QString& path, const document::encoding::Encoded& enc,
                                  const QString& declaration, const QString& mainText,
                                  const QByteArray& codePage)
{
    const qsizetype declarationStart = kDeclarationFrame.size();
    const qsizetype mainStart =
        declarationStart + declaration.size() + kCrLf.size() + kMainFrame.size();
    if (enc.unknownCodePage) {
        document::Failure f = document::failure(document::FailureKind::UnknownCodePage, path);
        f.unstorable.codePage = codePage;
        return f;
    }
    document::Failure f = document::failure(document::FailureKind::Unrepresentable, path);
    document::Unstorable& u = f.unstorable;
    u.inDeclaration = enc.index < mainStart;
    const QString& pane = u.inDeclaration ? declaration : mainText;
    const document::encoding::TextPosition pos = document::encoding::positionOf(
        pane, enc.index - (u.inDeclaration ? declarationStart : mainStart));
    u.line = pos.line;
    u.column = pos.column;
    u.character = enc.character;
    u.codePage = codePage;
    return f;
}

// A check run on a thread of its own from the start, where one can be had; result() waits for
// it.
class BackgroundCheck {
public:
    explicit BackgroundCheck(std::function<bool()> check) : m_check(std::move(check))
    {
        try {
            m_thread = std::thread([this] { m_result = m_check(); });
        } catch (const std::system_error&) {
            m_result = m_check();
        }
    }
    ~BackgroundCheck() { result(); }
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    bool result()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }

private:
    std::function<bool()> m_check;
    bool m_result = false;
    std::thread m_thread;
};

// A path that exists but is no regular file cannot be opened or saved to: kind None for a
// regular file or a new name.
document::FailureKind notARegularFile(const QFileInfo& info)
{
    if (!info.exists() || info.isFile())
        return document::FailureKind::None;
    return info.isDir() ? document::FailureKind::IsFolder : document::FailureKind::NotRegularFile;
}
} // namespace

QString composeSectionedText(const QString& declaration, const QString& mainText)
{
    QString text;
    text.reserve(kDeclarationFrame.size() + declaration.size() + kCrLf.size() + kMainFrame.size() +
                 mainText.size() + kCrLf.size());
    text += kDeclarationFrame;
    text += declaration;
    text += kCrLf;
    text += kMainFrame;
    text += mainText;
    text += kCrLf;
    return text;
}

namespace {
struct SplitTexts {
    QString declaration;
    QString mainText;
    bool hadMainMarker = false;
};

// Splits the text of a file (any line ends) into the two pane texts.
SplitTexts splitInBuffer(QString&& fileText, bool crLfBreaksOnly, TextBuffer& buffer)
{
    buffer.setText(QString());
    buffer.setText(bufferTextOf(std::move(fileText), crLfBreaksOnly));

    SplitTexts out;
    // From the second character on: a marker in the very first place is not a split point,
    // nor is one inside a string literal (writeln('{main}')).
    qsizetype at = buffer.Find(kMainMarker, 1, TextBuffer::WholeWord);
    StringLiteralTracker<char16_t> strings;
    const auto* text = reinterpret_cast<const char16_t*>(buffer.Text().utf16());
    while (at >= 0 && strings.insideString(text, at))
        at = buffer.Find(kMainMarker, at + 1, TextBuffer::WholeWord);
    // The text leaves the buffer, which keeps no copy of a large file. Of the two parts, the
    // longer keeps its characters where they are (cutting its ends moves nothing) and only the
    // shorter is copied.
    QString whole = buffer.takeText();
    if (at < 0) {
        out.declaration = std::move(whole);
    } else {
        out.hadMainMarker = true;
        if (at <= whole.size() - at) {
            out.declaration = whole.first(at);
            whole.remove(0, at);
            out.mainText = std::move(whole);
        } else {
            out.mainText = whole.sliced(at);
            whole.truncate(at);
            out.declaration = std::move(whole);
        }
        if (out.mainText.startsWith(kMainFrame))
            out.mainText.remove(0, kMainFrame.size());
        stripTrailingBreak(out.mainText);
    }
    stripDeclarationFrame(out.declaration);
    stripTrailingBreak(out.declaration);
    return out;
}
} // namespace

document::Failure writeSectionedSource(const QString& path, const QString& declaration,
                                       const QString& mainText, const WriteOptions& options)
{
    // Only a regular file (or a new name) is a place to save: the atomic save would rename a
    // new file over a pipe or a device, and a folder can never become the file.
    if (const auto refused = notARegularFile(QFileInfo(path));
        refused != document::FailureKind::None)
        return document::failure(refused, path);
    const QByteArray codePage =
        options.codePage.isEmpty() ? document::codepage::systemCodePage() : options.codePage;
    // The mark goes in as the first piece (U+FEFF is EF BB BF in UTF-8): put in front of the
    // bytes afterwards, it would move all of them (20 ms for 20 MiB).
    const bool mark = options.byteOrderMark && document::codepage::isUtf8(codePage);
    const QStringView markPiece = mark ? QStringView(u"\uFEFF") : QStringView();
    // Piece by piece, so that the whole text is never put together first. Only when a piece
    // does not encode is the whole text encoded again, to find where the character stands.
    const std::optional<QByteArray> bytes = document::encoding::encodeExactly(
        {markPiece, kDeclarationFrame, declaration, kCrLf, kMainFrame, mainText, kCrLf}, codePage);
    if (!bytes)
        return unrepresentable(
            path, document::encoding::encode(composeSectionedText(declaration, mainText), codePage),
            declaration, mainText, codePage);
    return document::saveBytes(path, *bytes, options.durable);
}

document::Failure writeSectionedSourceUtf8(const QString& path, QByteArrayView declaration,
                                           QByteArrayView mainText, const WriteOptions& options)
{
    if (const auto refused = notARegularFile(QFileInfo(path));
        refused != document::FailureKind::None)
        return document::failure(refused, path);
    const QByteArray codePage =
        options.codePage.isEmpty() ? document::codepage::systemCodePage() : options.codePage;
    // What the panes show of their bytes, through the writer that finds what cannot be stored.
    const auto asTexts = [&] {
        return writeSectionedSource(path, document::encoding::fromUtf8Exactly(declaration),
                                    document::encoding::fromUtf8Exactly(mainText), options);
    };
    if (document::codepage::isUtf8(codePage)) {
        // Valid UTF-8 is the text exactly: it holds every character, and no half of a pair.
        // The check takes a fifth of a durable save's time, so it runs while the bytes are
        // written, and they replace the old file only once it has passed.
        BackgroundCheck valid([declaration, mainText] {
            return declaration.isValidUtf8() && mainText.isValidUtf8();
        });
        const QByteArrayView pieces[] = {options.byteOrderMark ? QByteArrayView("\xEF\xBB\xBF")
                                                               : QByteArrayView(),
                                         framing::kDeclarationFrame,
                                         declaration,
                                         framing::kCrLf,
                                         framing::kMainFrame,
                                         mainText,
                                         framing::kCrLf};
        const document::Failure written =
            document::saveBytes(path, pieces, options.durable, document::InPlace::WhereNeeded,
                                [&valid] { return valid.result(); });
        return valid.result() ? written : asTexts();
    }
    if (!document::encoding::Utf8Encoder(codePage).isValid())
        return asTexts();
    // Converted a stretch at a time on the way to the file, by threads that keep ahead of the
    // writes: neither the whole file nor a whole text as UTF-16 is held. A stretch that does not
    // convert stops the save before the new file takes the old one's place.
    const QByteArrayView pieces[] = {framing::kDeclarationFrame, declaration, framing::kCrLf,
                                     framing::kMainFrame,        mainText,    framing::kCrLf};
    document::encoding::ConvertedPieces converted(pieces, codePage);
    const document::Failure written = document::saveBytes(
        path, [&converted](QByteArrayView& piece) { return converted.next(piece); },
        options.durable);
    const bool stopped = written.kind == document::FailureKind::System &&
                         written.error == ECANCELED && converted.failed();
    return stopped ? asTexts() : written;
}

namespace {
document::Failure tooBig(const QString& path, qint64 size, qint64 limit,
                         document::FailureKind kind = document::FailureKind::TooBig)
{
    document::Failure f = document::failure(kind, path);
    f.size = size;
    f.limit = limit;
    return f;
}

// The file opened for reading, once it is known to be a regular file within the limits; false
// and the failure otherwise.
bool openChecked(const QString& path, QFile& file, document::Failure& failure)
{
    const QFileInfo info(path);
    // Directories, pipes and devices are never opened: reading a pipe or /dev/zero would
    // never end.
    if (const auto refused = notARegularFile(info); refused != document::FailureKind::None) {
        failure = document::failure(refused, path);
        return false;
    }
    // Checked again on the descriptor: a pipe put in the file's place since is not waited on.
    if (const document::Failure f = document::openRegularFileForReading(path, file); f.failed()) {
        failure = f;
        return false;
    }
    const qint64 size = file.size();
    if (const qint64 most = document::openLimits().fileBytes; size > most) {
        failure = tooBig(path, size, most);
        return false;
    }
    return true;
}

// The whole file from where it stands, split in its own bytes when they are the text; or
// nothing and the failure. Reading stops past the limits for a file whose size was wrong.
std::optional<ReadSplit> readOpened(const QString& path, QFile& file, document::Failure& failure)
{
    const document::OpenLimits limits = document::openLimits();
    errno = 0;
    document::ReadSplit read = document::readSplitPlainUtf8(file, limits.fileBytes);
    if (read.tooBig) {
        failure = tooBig(path, -1, limits.fileBytes);
        return std::nullopt;
    }
    if (read.readFailed || file.error() != QFileDevice::NoError) {
        failure = document::systemFailure(path, errno ? errno : EIO);
        return std::nullopt;
    }
    // Decoding holds the text as UTF-16 beside the bytes: a smaller limit.
    if (!read.split && read.bytes.size() > limits.decodedFileBytes) {
        failure = tooBig(path, read.bytes.size(), limits.decodedFileBytes);
        return std::nullopt;
    }
    return read;
}

std::optional<ReadSplit> readFile(const QString& path, document::Failure& failure)
{
    QFile file(path);
    if (!openChecked(path, file, failure))
        return std::nullopt;
    return readOpened(path, file, failure);
}

// A part that would not fit in a pane.
document::Failure overPane(const QString& path, const QByteArray& declaration,
                           const QByteArray& mainText)
{
    const qint64 most = document::openLimits().paneBytes;
    const qint64 longer = std::max(declaration.size(), mainText.size());
    if (longer <= most)
        return {};
    return tooBig(path, longer, most, document::FailureKind::TooBigForPane);
}

} // namespace

Utf8ReadResult panesOf(ReadSplit&& read, TextBuffer& buffer)
{
    Utf8ReadResult result;
    buffer.setText(QString());
    if (read.split) {
        result.declaration = std::move(read.split->declaration);
        result.mainText = std::move(read.split->mainText);
        result.hadMainMarker = read.split->hadMainMarker;
        result.encoding = QStringLiteral("UTF-8");
        return result;
    }
    // The bytes are released once decoded, and each part as soon as it is converted.
    encoding::Decoded decoded = encoding::decode(read.bytes, codepage::systemCodePage());
    read.bytes = QByteArray();
    SplitTexts split = splitInBuffer(std::move(decoded.text), decoded.crLfBreaksOnly, buffer);
    const auto utf8 = [](QString&& part) {
        const QString text = std::move(part);
        return text.toUtf8();
    };
    result.declaration = utf8(std::move(split.declaration));
    result.mainText = utf8(std::move(split.mainText));
    result.hadMainMarker = split.hadMainMarker;
    result.replacedInvalidBytes = decoded.replacedInvalidBytes;
    result.encoding = QString::fromLatin1(decoded.encoding);
    result.byteOrderMark = decoded.byteOrderMark;
    return result;
}

namespace {

// The panes of what was read, or the failure that names the part over a pane's limit.
Utf8ReadResult panesWithinLimits(const QString& path, ReadSplit&& read, TextBuffer& buffer)
{
    Utf8ReadResult result = panesOf(std::move(read), buffer);
    if (document::Failure over = overPane(path, result.declaration, result.mainText);
        over.failed()) {
        result = Utf8ReadResult();
        result.failure = over;
    }
    return result;
}

} // namespace

Utf8ReadResult readSectionedSourceUtf8(const QString& path, TextBuffer& buffer)
{
    Utf8ReadResult result;
    // Within the limits memory may still run out (other programs hold it too): the panes keep
    // their text and the user is told, rather than the program ending.
    try {
        std::optional<ReadSplit> read = readFile(path, result.failure);
        if (!read)
            return result;
        result = panesWithinLimits(path, std::move(*read), buffer);
    } catch (const std::bad_alloc&) {
        buffer.setText(QString());
        result = Utf8ReadResult();
        result.failure = document::systemFailure(path, ENOMEM);
    }
    return result;
}

Utf8ReadResult openSectionedSource(const QString& path, PaneFill& declaration, TextBuffer& buffer)
{
    Utf8ReadResult result;
    bool streaming = false;
    try {
        QFile file(path);
        if (!openChecked(path, file, result.failure))
            return result;
        const qint64 most = document::openLimits().fileBytes;
        // A first look for the marker: a file that splits, or one the decoder reads, is read
        // whole as before. The look reads the file through once, a piece at a time.
        errno = 0;
        const MarkerScan scan = scanForMainMarker(file, most);
        if (scan.readFailed) {
            result.failure = document::systemFailure(path, errno ? errno : EIO);
            return result;
        }
        if (scan.tooBig) {
            result.failure = tooBig(path, -1, most);
            return result;
        }
        if (!file.seek(0)) {
            result.failure = document::systemFailure(path, EIO);
            return result;
        }
        if (!scan.byteOrderMark && scan.at < 0) {
            streaming = true;
            errno = 0;
            const PlainStream streamed =
                streamPlainUtf8(file, declaration, most, document::openLimits().paneBytes);
            if (streamed.ok()) {
                result.streamed = true;
                result.encoding = QStringLiteral("UTF-8");
                return result;
            }
            declaration.discard();
            streaming = false;
            if (streamed.readFailed || streamed.tooBig || streamed.outOfMemory) {
                result.failure = streamed.outOfMemory ? document::systemFailure(path, ENOMEM)
                                 : streamed.tooBig
                                     ? tooBig(path, -1, most)
                                     : document::systemFailure(path, errno ? errno : EIO);
                return result;
            }
            // Not the text as it stands after all: the file is read whole and decoded.
            if (!file.seek(0)) {
                result.failure = document::systemFailure(path, EIO);
                return result;
            }
        }
        std::optional<ReadSplit> read = readOpened(path, file, result.failure);
        if (!read)
            return result;
        result = panesWithinLimits(path, std::move(*read), buffer);
    } catch (const std::bad_alloc&) {
        if (streaming)
            declaration.discard();
        buffer.setText(QString());
        result = Utf8ReadResult();
        result.failure = document::systemFailure(path, ENOMEM);
    }
    return result;
}

} // namespace document
