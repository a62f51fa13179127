#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// What the fault tests need of the system: mounts of their own (a small or read-only file
// system), a child process of the same test program (to be killed, or to run as another
// user), and bytes on disk to compare.
namespace faults {

// Gives this process mounts of its own, so the file systems a test mounts vanish with it and
// are never seen outside. Must run before any thread starts (first thing in main).
void enterPrivateMounts();
// Empty when tests may mount; otherwise why not (printed when a case is skipped).
QString whyNoMounts();

// A tmpfs of the given size on dir. False with the system's reason in *why.
bool mountTmpfs(const QString& dir, qint64 bytes, QString* why);
// An ext2 file system (which has no fallocate) of the given size on dir, kept in the image
// file. False with the reason in *why.
bool mountExt2(const QString& image, const QString& dir, qint64 bytes, QString* why);
// A btrfs (copy-on-write: overwriting a block needs a new one) of the given size on dir.
bool mountBtrfs(const QString& image, const QString& dir, qint64 bytes, QString* why);
// A file system of that type, made by mkfs.TYPE with the options, in the image, on dir.
bool mountImage(const QString& type, const QStringList& mkfsOptions, const QString& image,
                const QString& dir, qint64 bytes, QString* why);
bool remountReadOnly(const QString& dir, QString* why);
bool remountWritable(const QString& dir, QString* why);
void unmount(const QString& dir);

// The user id of "nobody", or -1 when there is none or this process cannot switch to it.
int nobodyUid();
int nobodyGid();

// The size of a file the process has open for writing in that folder, or -1 (see the
// definition).
qint64 fileBeingWritten(qint64 pid, const QString& folder);

QByteArray bytesOf(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
// A file of the given size made mostly of holes, with head at its start and tail at its end.
bool makeSparseFile(const QString& path, qint64 size, const QByteArray& head,
                    const QByteArray& tail);

// A child process of the same test program runs the role registered under name, with args,
// inside a QApplication of its own.
using ChildRole = std::function<int(const QStringList& args)>;
void registerChildRole(const QString& name, ChildRole role);
struct ChildSpec {
    QString role;
    QStringList args;
    int uid = -1; // switch to this user (and nobodyGid()) before anything else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};
// The program and arguments for QProcess to start the child (its environment: job.env).
QString childProgram();
QStringList childArguments(const ChildSpec& job);

// Runs a registered role when this process was started as a child; returns -1 otherwise.
int runChildRoleIfAsked(int argc, char** argv);

} // namespace faults

// main() for a fault test: private mounts, child roles, then the test object.
#define KORVANE_FAULT_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        faults::enterPrivateMounts();                                                              \
        if (const int rc = faults::runChildRoleIfAsked(argc, argv); rc >= 0)                       \
            return rc;                                                                             \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
