#pragma once

#include "input.h"
#include "measure.h"

#include <QString>

#include <vector>

namespace bench {

// One input file of the run, with the encoding it was written in.
struct Input {
    QString path;
    const char* encoding; // "UTF-8" or "GB18030"
    QString tag;          // "utf8" or "gb18030", for row names
    double megabytes;     // the file's size in MiB
};

struct Options {
    int rounds = 5;        // timed rounds per side for the big-file rows
    int keystrokes = 2000; // per case of the typing rows
    int startups = 20;     // process starts per side
    int longLineKeys = 3;  // per side for the long-line rows; each takes seconds
};

Row readerRow(const Input& input, const Options& options);
// Writes `program` in the input's encoding beside the input file.
Row writerRow(const Program& program, const Input& input, const Options& options);
// Inputs of one encoding in rising sizes.
Row readerGrowthRow(const std::vector<Input>& inputs, const Options& options);
Row openGrowthRow(const std::vector<Input>& inputs, const Options& options);
Row openRow(const Input& input, const Options& options);
// Ctrl+End after Open of the file, until painted, once the window has settled and right after
// Open, each against the same jump again once the lines shown there are styled.
std::vector<Row> jumpEndRows(const QString& name, const Input& input, const Options& options);
// Typing in the middle of the file and near its top; then the same in a session with an
// assistive technology active (a child process under an X server of its own).
std::vector<Row> typingRows(const Input& input, const Options& options);
// Opening a file of one long line and typing into it: two rows.
std::vector<Row> longLineRows(const Input& input, const Options& options);
// Peak memory opening the program of `programMiB` (in UTF-8); `peerMegabytes` is what the best
// other editor needs for it, measured from outside (0: none known).
Row memoryRow(const Input& input, int programMiB, double peerMegabytes);
Row startupRow(const Options& options);

// The child side of the memory row: `ours` or `floor` holding the file, painted; prints the
// peak resident size in KiB and returns the process's exit code.
int memoryChild(const QString& side, const QString& path, const char* encoding);
// The child side of the typing rows with a screen reader: prints "typed", then the middle
// p99 and median, the near-top p99 and median, and the slowest first key after a caret move,
// in seconds.
int typingChild(const QString& path, const char* encoding, int keystrokes);

} // namespace bench
