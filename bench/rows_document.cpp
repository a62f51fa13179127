// Rows of the sectioned-source reader and writer, and how reading and opening grow with size.
#include "converters.h"
#include "floor_pane.h"
#include "input.h"
#include "ours_open.h"
#include "rows.h"

#include "core/code_page.h"
#include "core/sectioned_source.h"
#include "core/text_buffer.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace bench {

namespace {

QString ms(double s)
{
    return QString::number(s * 1e3, 'f', 1) + QStringLiteral("ms");
}

// The floor of reading: the file's bytes, decoded in the encoding they are known to be in.
QString plainRead(const Input& input)
{
    QFile file(input.path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Decoder decoder(input.encoding);
    return decoder.decode(file.readAll());
}

// The floor of reading for the panes, which take UTF-8: a UTF-8 file's bytes read and checked
// to be UTF-8, another file's read, decoded and converted.
QByteArray plainReadUtf8(const Input& input)
{
    QFile file(input.path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (QByteArrayView(input.encoding) == "UTF-8")
        return bytes.isValidUtf8() ? bytes : QByteArray();
    Decoder decoder(input.encoding);
    const QString text = decoder.decode(bytes);
    bytes = QByteArray();
    return text.toUtf8();
}

// What Open reads: the two pane texts in UTF-8.
double timeReader(const Input& input)
{
    return timed([&] {
        document::TextBuffer buffer;
        const document::Utf8ReadResult result =
            document::readSectionedSourceUtf8(input.path, buffer);
        if (!result.ok() || result.encoding != QLatin1String(input.encoding))
            std::fprintf(stderr, "reader: %s read as %s: %s\n", qPrintable(input.path),
                         qPrintable(result.encoding),
                         qPrintable(document::describe(result.failure)));
    });
}

// Whether a step of ours grows faster than the file: the cost of ours relative to the floor at
// each size (ours over the floor, timed alternately), and that at the largest size over the
// median of those at the smaller ones. What the machine makes dearer per MiB at some size (the
// allocator maps blocks above 32 MiB afresh, and every page of them is faulted in) the floor
// pays as much as ours, so only growth of our own shows; a step that grows faster than the file
// is dearest at the largest size. One smaller size does not decide: a fixed cost makes ours
// dearer at 1 MiB, and at a middle size ours is at times the cheaper. Beside it, each size's
// time per MiB and relative cost, and how far apart the time per MiB of ours and of the floor
// lie over the sizes.
Row growthRow(const QString& name, const std::vector<Input>& inputs,
              const std::function<double(const Input&)>& time, int rounds,
              const std::function<double(const Input&)>& floor)
{
    QStringList perSize;
    std::vector<double> relative, oursPerMiB, floorPerMiB;
    for (const Input& input : inputs) {
        // The untimed first round of each side pays for the page cache.
        const Pair t = timePair(
            rounds, [&] { return time(input); }, [&] { return floor(input); });
        relative.push_back(t.ours / t.floor);
        oursPerMiB.push_back(t.ours / input.megabytes);
        floorPerMiB.push_back(t.floor / input.megabytes);
        perSize << QStringLiteral("%1MiB:%2/MiB(x%3)")
                       .arg(input.megabytes, 0, 'f', 0)
                       .arg(ms(oursPerMiB.back()))
                       .arg(relative.back(), 0, 'f', 2);
    }
    const auto spread = [](const std::vector<double>& v) {
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return *high / *low;
    };
    const double rise =
        relative.back() / median(std::vector<double>(relative.begin(), relative.end() - 1));
    return {name, rise, 1.5,
            perSize.join(QLatin1Char(' ')) +
                QStringLiteral(" (time per MiB varies %1, the floor's %2)")
                    .arg(spread(oursPerMiB), 0, 'f', 3)
                    .arg(spread(floorPerMiB), 0, 'f', 3)};
}

} // namespace

Row readerRow(const Input& input, const Options& options)
{
    const Pair t = timePair(
        options.rounds, [&] { return timeReader(input); },
        [&] { return timed([&] { plainReadUtf8(input); }); });
    return {QStringLiteral("reader.") + input.tag, t.ours / t.floor, 1.25,
            QStringLiteral("ours=%1 floor=%2 (%3 MiB)")
                .arg(ms(t.ours), ms(t.floor), QString::number(input.megabytes, 'f', 1))};
}

Row writerRow(const Program& program, const Input& input, const Options& options)
{
    // The writer writes in the system code page; for this row it is the input's encoding.
    document::codepage::testing::setSystemCodePageOverride(input.encoding);
    const QString fileText = sectionedText(program);
    const QString ours = input.path + QStringLiteral(".written");
    const QString floor = input.path + QStringLiteral(".plain");

    auto plainWrite = [&](bool atomic) {
        return timed([&] {
            Encoder encoder(input.encoding);
            const QByteArray bytes = encoder.encode(fileText);
            if (atomic) {
                QSaveFile file(floor);
                if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                    file.commit();
            } else {
                QFile file(floor);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(bytes);
            }
        });
    };
    auto writer = [&] {
        return timed([&] {
            const document::Failure result =
                document::writeSectionedSource(ours, program.declaration, program.mainText);
            if (result.failed())
                std::fprintf(stderr, "writer: %s: %s\n", qPrintable(result.path),
                             qPrintable(document::describe(result)));
        });
    };
    // The floor is what any sound save costs: the text encoded and written atomically and
    // durably, as QSaveFile does it (a new file, flushed to the disk, renamed over the old one).
    const Pair t = timePair(options.rounds, writer, [&] { return plainWrite(true); });
    // Not a floor, to show what that safety costs: one plain overwrite in place, not flushed,
    // which loses the file when the machine stops half-way.
    const Pair inPlace = timePair(options.rounds, writer, [&] { return plainWrite(false); });
    document::codepage::testing::setSystemCodePageOverride(QByteArray());

    QFile written(ours), plain(floor);
    written.open(QIODevice::ReadOnly);
    plain.open(QIODevice::ReadOnly);
    const bool same = written.readAll() == plain.readAll();
    QFile::remove(ours);
    QFile::remove(floor);
    return {QStringLiteral("writer.") + input.tag, t.ours / t.floor, 1.25,
            QStringLiteral("ours=%1 floor_atomic=%2 floor_plain=%3 ours/floor_plain=%4 (%5 MiB%6)")
                .arg(ms(t.ours), ms(t.floor), ms(inPlace.floor))
                .arg(inPlace.ours / inPlace.floor, 0, 'f', 3)
                .arg(input.megabytes, 0, 'f', 1)
                .arg(same ? QString() : QStringLiteral(", FILES DIFFER"))};
}

Row readerGrowthRow(const std::vector<Input>& inputs, const Options& options)
{
    return growthRow(QStringLiteral("growth.reader.") + inputs.front().tag, inputs, timeReader,
                     options.rounds,
                     [](const Input& input) { return timed([&] { plainReadUtf8(input); }); });
}

Row openGrowthRow(const std::vector<Input>& inputs, const Options& options)
{
    Form1& form = shell::windows::showWindow<Form1>();
    FloorPane pane;
    pane.show();
    auto floor = [&](const Input& input) {
        const QString text = plainRead(input);
        pane.setText(QString());
        paintNow(&pane);
        return timed([&] {
            pane.setText(text);
            paintNow(&pane);
        });
    };
    Row row = growthRow(
        QStringLiteral("growth.open.") + inputs.front().tag, inputs,
        [&](const Input& input) { return timeOpenInForm1(input.path); }, options.rounds, floor);
    closeNow(&form);
    return row;
}

} // namespace bench
