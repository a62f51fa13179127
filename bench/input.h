#pragma once

#include <QByteArray>
#include <QString>

// The benchmark's inputs: a score-report program of the kind a learner writes, with Chinese
// comments and strings, its procedures and main-program steps repeated until it has the size
// asked for. Every repetition is numbered, so no two lines of the text are alike.
namespace bench {

struct Program {
    QString declaration; // what goes into the declaration pane, CR LF line breaks
    QString mainText;    // what goes into the main program pane
};

// A program whose two parts together take about `utf8Bytes` bytes in UTF-8, split about
// evenly between them.
Program makeProgram(qsizetype utf8Bytes);

// A whole program on one line of about `bytes` bytes (ASCII): a table of numbers of the kind a
// generator writes, then a main program that prints one of them. No line break, no "{main}".
QByteArray oneLineProgram(qsizetype bytes);

// The program as one sectioned file: header comment, "{head}", declaration, "{main}", main.
QString sectionedText(const Program& program);

// The program as an ordinary Pascal file: the two parts one after the other, no header and no
// markers.
QString plainText(const Program& program);

// `text` in the named encoding ("UTF-8", "GB18030"); every character of the generated
// programs can be represented in both.
QByteArray encodeAs(const QString& text, const char* encoding);

// Writes `bytes` to `path`, replacing it. False when the file cannot be written.
bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace bench
