#include "core/converted_pieces.h"

#include "core/text_encoding.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace document::encoding {

namespace {
// A stretch converts in a few milliseconds: the writer waits that long for the first one, and
// a thread hands over work often enough to keep the others busy.
constexpr qsizetype kStretchBytes = qsizetype(1) << 20;
// Converting GB18030 takes about twice as long as the disk takes to store the bytes: a few
// threads keep ahead of it. More would only take cores from the rest of the desktop.
constexpr int kMostThreads = 4;

ConvertedPieces::Tuning g_tuning;

bool continuesCharacter(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// The pieces cut into stretches of at most `most` bytes, each cut before a byte that starts a
// character, so that each stretch of valid UTF-8 converts on its own as within the whole.
std::vector<QByteArrayView> stretchesOf(std::span<const QByteArrayView> pieces, qsizetype most)
{
    std::vector<QByteArrayView> out;
    for (QByteArrayView rest : pieces) {
        while (!rest.isEmpty()) {
            qsizetype n = qMin(most, rest.size());
            for (int k = 0; k < 3 && n > 1 && n < rest.size() && continuesCharacter(rest[n]); ++k)
                --n;
            out.push_back(rest.first(n));
            rest = rest.sliced(n);
        }
    }
    return out;
}
} // namespace

struct ConvertedPieces::State {
    struct Slot {
        QByteArray bytes;
        qsizetype size = 0;
        qsizetype stretch = -1; // the stretch the bytes are of, once converted
    };

    QByteArray codePage;
    std::vector<QByteArrayView> stretches;
    std::vector<Slot> buffers;
    std::unique_ptr<Utf8Encoder> own; // the writer's, when no thread converts
    std::vector<std::thread> threads;

    std::mutex mutex;
    std::condition_variable changed;
    qsizetype claimed = 0;  // the stretches a thread took
    qsizetype released = 0; // the stretches the writer is done with
    qsizetype current = -1; // the stretch the writer holds
    bool stop = false;
    bool failed = false;

    qsizetype count() const { return qsizetype(stretches.size()); }

    bool convert(Utf8Encoder& encoder, qsizetype index, Slot& slot)
    {
        const QByteArrayView utf8 = stretches[size_t(index)];
        const qsizetype room = encoder.requiredSpace(utf8.size());
        if (slot.bytes.size() < room)
            slot.bytes.resize(room);
        const char* const end = encoder.append(slot.bytes.data(), utf8);
        slot.size = end ? end - slot.bytes.constData() : 0;
        return end != nullptr;
    }

    // A thread's loop: the next stretch nobody took, into its slot once the writer is done
    // with the stretch that held the slot before.
    void work()
    {
        // Memory running out on a thread would end the program: it fails the save instead.
        std::unique_ptr<Utf8Encoder> encoder;
        try {
            encoder = std::make_unique<Utf8Encoder>(codePage);
        } catch (const std::bad_alloc&) {
        }
        const qsizetype ring = qsizetype(buffers.size());
        std::unique_lock lock(mutex);
        if (!encoder) {
            failed = true;
            changed.notify_all();
        }
        while (!stop && !failed && claimed < count()) {
            const qsizetype index = claimed++;
            changed.wait(lock, [&] { return stop || index < released + ring; });
            if (stop)
                return;
            Slot& slot = buffers[size_t(index % ring)];
            lock.unlock();
            bool ok = false;
            try {
                ok = convert(*encoder, index, slot);
            } catch (const std::bad_alloc&) {
            }
            lock.lock();
            slot.stretch = index;
            failed = failed || !ok;
            changed.notify_all();
        }
    }
};

ConvertedPieces::ConvertedPieces(std::span<const QByteArrayView> utf8, const QByteArray& codePage)
    : m(std::make_unique<State>())
{
    m->codePage = codePage;
    const qsizetype mostBytes =
        g_tuning.stretchBytes > 0 ? qMax<qsizetype>(g_tuning.stretchBytes, 4) : kStretchBytes;
    m->stretches = stretchesOf(utf8, mostBytes);
    if (!Utf8Encoder(codePage).isValid()) {
        m->failed = true;
        return;
    }
    qsizetype total = 0;
    for (QByteArrayView piece : utf8)
        total += piece.size();
    // A text of one stretch is converted by the writer itself.
    const int cores = int(std::thread::hardware_concurrency());
    int wanted = g_tuning.threads >= 0 ? g_tuning.threads
                 : total > mostBytes   ? std::clamp(cores - 1, 0, kMostThreads)
                                       : 0;
    wanted = int(qMin<qsizetype>(wanted, m->count()));
    // Two buffers a thread: one being converted while the writer takes the other.
    m->buffers.resize(size_t(qMax(2 * wanted, 1)));
    for (int i = 0; i < wanted; ++i) {
        try {
            m->threads.emplace_back([state = m.get()] { state->work(); });
        } catch (const std::system_error&) {
            break; // those that started do the work
        }
    }
    if (m->threads.empty())
        m->own = std::make_unique<Utf8Encoder>(codePage);
}

ConvertedPieces::~ConvertedPieces()
{
    {
        const std::lock_guard lock(m->mutex);
        m->stop = true;
    }
    m->changed.notify_all();
    for (std::thread& thread : m->threads)
        thread.join();
}

bool ConvertedPieces::next(QByteArrayView& piece)
{
    piece = {};
    // A stretch that converts to no bytes is passed over: an empty piece is the end.
    while (piece.isEmpty()) {
        if (!m->own) {
            std::unique_lock lock(m->mutex);
            if (m->failed)
                return false;
            const qsizetype index = ++m->current;
            // The slot of the stretch before may take another.
            m->released = index;
            m->changed.notify_all();
            if (index >= m->count())
                return true;
            State::Slot& slot = m->buffers[size_t(index % qsizetype(m->buffers.size()))];
            m->changed.wait(lock, [&] { return m->failed || slot.stretch == index; });
            if (m->failed)
                return false;
            piece = QByteArrayView(slot.bytes.constData(), slot.size);
            continue;
        }
        if (m->failed)
            return false;
        const qsizetype index = ++m->current;
        if (index >= m->count())
            return true;
        State::Slot& slot = m->buffers.front();
        m->failed = !m->convert(*m->own, index, slot);
        if (m->failed)
            return false;
        piece = QByteArrayView(slot.bytes.constData(), slot.size);
    }
    return true;
}

bool ConvertedPieces::failed() const
{
    const std::lock_guard lock(m->mutex);
    return m->failed;
}

void ConvertedPieces::setTuningForTesting(Tuning tuning)
{
    g_tuning = tuning;
}

} // namespace document::encoding
