#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <span>

namespace document::encoding {

// UTF-8 text converted to a code page while it is being written: a few threads convert the
// stretches ahead of the writer, a bounded number of them at a time, and next() hands them
// over in order. Neither the whole converted text nor the text as UTF-16 is ever held, and the
// conversion of a large text costs little more time than writing its bytes.
class ConvertedPieces {
public:
    // The pieces are read, not copied: they must outlive this object.
    ConvertedPieces(std::span<const QByteArrayView> utf8, const QByteArray& codePage);
    ~ConvertedPieces();
    ConvertedPieces(const ConvertedPieces&) = delete;
    ConvertedPieces& operator=(const ConvertedPieces&) = delete;

    // Puts the next stretch of converted bytes in `piece`, valid until the next call, and an
    // empty one after the last. False when a stretch is not valid UTF-8, holds a character the
    // code page cannot store, or the code page has no converter; failed() tells so afterwards.
    bool next(QByteArrayView& piece);
    bool failed() const;

    // Seams for tests: the stretch a thread converts at once (0: the default), and how many
    // threads convert (0: the writer's own thread alone; -1: the default).
    struct Tuning {
        qsizetype stretchBytes = 0;
        int threads = -1;
    };
    static void setTuningForTesting(Tuning tuning);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace document::encoding
