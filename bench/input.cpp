/*
 * Generates Pascal programs that are the same on every run and turns them into file bytes.
 * makeProgram() grows two parts from numbered templates, sectionedText() or plainText() joins
 * them, and encodeAs() converts the result for writeBytes(). oneLineProgram() builds ASCII bytes
 * directly, with no joining or encoding.
 */
#include "input.h"

#include "converters.h"
#include "core/sectioned_source.h"

#include <QFile>

namespace bench {
namespace {

const char16_t* const declarationHead =
    uR"({ 成绩统计程序：读入每个班的成绩，求最高分、最低分和平均分 }
program ScoreReport;
uses crt;
const
  MaxN = 1000;           { 每班最多的人数 }
  Title = '成绩统计表';
type
  TScores = array[1..MaxN] of integer;
var
  s: TScores;            { 当前这个班的成绩 }
  n, i, hi, lo: integer;
  av: real;
)";

const char16_t* const declarationBlock = uR"(
{ 第 %1 个过程：统计一个班的成绩。a 是成绩，n 是人数；
  结果放在 best（最高分）、worst（最低分）和 avg（平均分）里。 }
procedure Stat%1(const a: TScores; n: integer; var best, worst: integer; var avg: real);
var
  k: integer;            { 循环变量 }
  sum: longint;          { 总分，用 longint 防止溢出 }
begin
  best := a[1]; worst := a[1]; sum := 0;
  for k := 1 to n do
  begin
    if a[k] > best then best := a[k];   { 更新最高分 }
    if a[k] < worst then worst := a[k]; { 更新最低分 }
    sum := sum + a[k];
  end;
  if n > 0 then avg := sum / n else avg := 0;
  writeln('第 %1 班：最高分 = ', best, '，最低分 = ', worst);
end;
)";

const char16_t* const mainHead = uR"(begin
  clrscr;
  writeln(Title);
)";

const char16_t* const mainBlock = uR"(  { 第 %1 班的数据：先读人数，再读每个人的成绩 }
  readln(n);
  if n > MaxN then n := MaxN;   { 超出范围的部分不读 }
  for i := 1 to n do read(s[i]);
  Stat%1(s, n, hi, lo, av);
  writeln('第 %1 班平均分：', av:0:2, '（共 ', n, ' 人）');
)";

const char16_t* const mainTail = uR"(  writeln('统计完毕，按回车键退出。');
  readln;
end.
)";

QString crlf(const char16_t* text)
{
    QString s = QString::fromUtf16(text);
    // Expects bare LF: text that already had CR LF would end up with two CRs.
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

// `head`, then numbered copies of `block` until the part has about `bytes` UTF-8 bytes, then
// `tail`.
QString grow(const QString& head, const QString& block, const QString& tail, qsizetype bytes)
{
    QString out = head;
    // The tail is counted before the loop, so the part overshoots by less than one copy. With head
    // and tail at 600 bytes, copies of 700 and a goal of 1500, size runs 600, 1300, 2000: two
    // copies. A goal below head plus tail gives no copy at all.
    qsizetype size = head.toUtf8().size() + tail.toUtf8().size();
    out.reserve(bytes); // most characters are ASCII; a reserve near the byte count fits
    for (int i = 1; size < bytes; ++i) {
        // replace() edits its string in place, so each round needs a fresh copy that still holds
        // its %1.
        const QString copy = QString(block).replace(QLatin1String("%1"), QString::number(i));
        out += copy;
        size += copy.toUtf8().size();
    }
    out += tail;
    return out;
}

} // namespace

Program makeProgram(qsizetype utf8Bytes)
{
    const qsizetype half = utf8Bytes / 2;
    // The second part takes the remainder, so an odd size loses nothing: 101 splits into 50 and
    // 51.
    return {grow(crlf(declarationHead), crlf(declarationBlock), QString(), half),
            grow(crlf(mainHead), crlf(mainBlock), crlf(mainTail), utf8Bytes - half)};
}

QByteArray oneLineProgram(qsizetype bytes)
{
    const QByteArray tail = ", 0); begin writeln(t[1]) end.";
    QByteArray numbers;
    numbers.reserve(bytes);
    // Numbers of different lengths, as a generated table has; the same sequence every run.
    quint32 x = 12345;
    qsizetype count = 0;
    // The 60 leaves room for the text in front of the numbers, which this sum does not count.
    while (numbers.size() + tail.size() + 60 < bytes) {
        // Relies on unsigned wrap-around at 32 bits; the shift below drops the low bits, which
        // repeat soonest in such a generator.
        x = x * 1103515245u + 12345u;
        numbers += QByteArray::number((x >> 8) % 100000) + ", ";
        ++count;
    }
    // Each number already ends in a comma and a space, so mid(2) cuts those two from the tail. Its
    // 0 is the last element, hence count + 1: two numbers give array[1..3].
    return "program table; const t: array[1.." + QByteArray::number(count + 1) +
           "] of longint = (" + numbers + tail.mid(2);
}

QString sectionedText(const Program& program)
{
    return document::composeSectionedText(program.declaration, program.mainText);
}

QString plainText(const Program& program)
{
    return program.declaration + program.mainText;
}

QByteArray encodeAs(const QString& text, const char* encoding)
{
    Encoder encoder(encoding);
    // An unknown encoding is not reported here; main() recognises it by an input of size zero.
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace bench
