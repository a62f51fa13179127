#include "core/code_page.h"
#include "core/plain_stream.h"
#include "core/sectioned_source.h"
#include "core/text_buffer.h"
#include "core/text_encoding.h"
#include "core/utf8_split.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Arbitrary bytes as a file's contents: decoded, put through the buffer and split into the
// two pane texts, then written and read back as Save and Open would. Beyond not crashing,
// it checks what the user relies on: opening what was saved gives the same two texts, and a
// file read without loss is encoded back to its own bytes.
namespace {
void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The first byte picks the system code page the bytes are read in.
const char* const codePages[] = {"UTF-8", "GB18030", "GBK", "ISO-8859-1", "windows-1252"};

// The two pane texts Open makes of bytes that are not split as they stand: decoded in the
// system code page and split in the buffer.
document::Utf8ReadResult decodedAndSplit(const QByteArray& bytes)
{
    document::ReadSplit whole;
    whole.bytes = bytes;
    document::TextBuffer buffer;
    return document::panesOf(std::move(whole), buffer);
}

bool holdsMarkerWord(const QByteArray& utf8)
{
    // The split only searches from the second character of the buffer; the writer puts the
    // declaration after the header, at a line's start, so any split point in it would be
    // found.
    return decodedAndSplit("\r\n" + utf8).hadMainMarker;
}

// Bytes read as a file is; `grown`: one that has grown since its size was taken.
class GrownBuffer : public QBuffer {
public:
    GrownBuffer(QByteArray* bytes, bool hasGrown) : QBuffer(bytes), grown(hasGrown) {}
    qint64 size() const override { return grown ? 0 : QBuffer::size(); }

private:
    bool grown;
};

// A pane as Open fills it, here in memory.
class BytesSink : public document::TextSink {
public:
    bool begin() override
    {
        require(!begun, "a sink begun twice");
        begun = true;
        return true;
    }
    bool reserve(qsizetype bytes) override
    {
        require(begun, "room asked for before the sink began");
        require(bytes >= text.size(), "room asked for less than the text holds");
        return true;
    }
    bool append(QByteArrayView bytes) override
    {
        require(begun, "a piece given before the sink began");
        require(!bytes.isEmpty(), "an empty piece given");
        text.append(bytes);
        return true;
    }
    QByteArray text;
    bool begun = false;
};

// Every CR followed by LF and every LF after a CR, said the slow way.
bool onlyCrLfBreaks(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray codePage = codePages[data[0] % std::size(codePages)];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const document::encoding::Decoded decoded = document::encoding::decode(bytes, codePage);
    require(decoded.crLfBreaksOnly == onlyCrLfBreaks(decoded.text),
            "line breaks found CR LF only when they are not, or the other way round");
    if (!decoded.replacedInvalidBytes) {
        const bool bom = decoded.encoding == "UTF-8" && bytes.startsWith("\xEF\xBB\xBF");
        const document::encoding::Encoded again =
            document::encoding::encode(decoded.text, decoded.encoding);
        require(again.ok, "text read without loss cannot be encoded again");
        require(again.bytes == (bom ? bytes.mid(3) : bytes),
                "text read without loss encodes to other bytes");
    }

    document::codepage::testing::setSystemCodePageOverride(codePage);
    const document::Utf8ReadResult split = decodedAndSplit(bytes);
    if (!split.hadMainMarker)
        require(split.mainText.isEmpty(), "no marker, yet a main text");

    // Bytes that are the text as they stand are split in their own bytes, with the same result.
    const bool plain = decoded.encoding == "UTF-8" && !decoded.replacedInvalidBytes &&
                       !bytes.startsWith("\xEF\xBB\xBF");
    const auto sameAsInBuffer = [&](const document::Utf8ReadResult& inBytes) {
        return inBytes.hadMainMarker == split.hadMainMarker &&
               inBytes.declaration == split.declaration && inBytes.mainText == split.mainText;
    };
    // The bytes read as a file is: in pieces of the reader's own length, and in short ones,
    // where characters, markers and line breaks also fall across the pieces' ends.
    for (const qsizetype pieceLength :
         {qsizetype(0), qsizetype(4), qsizetype(5), qsizetype(7), qsizetype(13)}) {
        QByteArray file = bytes;
        // With pieces of 5, the file seems empty when read: it has grown since.
        GrownBuffer device(&file, pieceLength == 5);
        require(device.open(QIODevice::ReadOnly), "the bytes cannot be read as a device");
        document::ReadSplit read = pieceLength
                                       ? document::testing::readSplitPlainUtf8(device, pieceLength)
                                       : document::readSplitPlainUtf8(device);
        require(!read.readFailed, "reading the bytes failed");
        require(read.split.has_value() == plain,
                "bytes split as UTF-8 that the decoder reads otherwise, or the other way round");
        require(read.split ? read.bytes.isEmpty() : read.bytes == bytes,
                "bytes left to the decoder that are not the file's");
        const bool splitInBytes = read.split.has_value();
        const bool marked = splitInBytes && read.split->hadMainMarker;
        // Open's first look finds the same split point, and a file that goes whole into one
        // pane goes in piece by piece with the same text.
        device.seek(0);
        const document::MarkerScan scan =
            pieceLength ? document::testing::scanForMainMarker(device, pieceLength)
                        : document::scanForMainMarker(device);
        require(!scan.readFailed && !scan.tooBig, "the look for the marker failed");
        if (plain)
            require((scan.at >= 0) == marked, "the look for the marker disagrees with the split");
        if (scan.at < 0 && !scan.byteOrderMark) {
            device.seek(0);
            BytesSink sink;
            const document::PlainStream streamed =
                pieceLength ? document::testing::streamPlainUtf8(device, sink, pieceLength)
                            : document::streamPlainUtf8(device, sink);
            require(!streamed.readFailed && !streamed.tooBig && !streamed.outOfMemory,
                    "streaming the bytes failed");
            require(streamed.ok() == (plain && !marked),
                    "streamed bytes the decoder reads otherwise, or the other way round");
            require(!streamed.ok() || sink.begun, "a text streamed without the sink begun");
            if (streamed.ok())
                require(sink.text == read.split->declaration,
                        "the streamed text differs from the split in bytes");
        }
        document::TextBuffer buffer;
        const document::Utf8ReadResult panes = document::panesOf(std::move(read), buffer);
        require(!splitInBytes || sameAsInBuffer(panes),
                "the split in UTF-8 bytes differs from the split in the buffer");
    }

    // Saving the two texts and opening the result.
    const QString saved =
        document::composeSectionedText(document::encoding::fromUtf8Exactly(split.declaration),
                                       document::encoding::fromUtf8Exactly(split.mainText));
    const document::Utf8ReadResult reopened = decodedAndSplit(saved.toUtf8());
    require(reopened.hadMainMarker, "a saved file has no split point");
    if (!holdsMarkerWord(split.declaration)) {
        require(reopened.declaration == split.declaration, "declaration changed by save+open");
        require(reopened.mainText == split.mainText, "main text changed by save+open");
    }
    document::codepage::testing::setSystemCodePageOverride({});
    return 0;
}
