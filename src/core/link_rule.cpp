#include "core/link_rule.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace document {
namespace {
// The kernel's own limit on the links one lookup follows.
constexpr int maxLinks = 40;

// The kernel's fs.protected_symlinks rule, applied whatever the setting: the follower owns the
// link, or the folder is not both sticky and writable by everyone, or its owner owns the link.
// Root is no exception, as in the kernel.
bool mayFollow(const struct stat& link, const struct stat& folder)
{
    if (link.st_uid == ::geteuid())
        return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return folder.st_uid == link.st_uid;
}

// The names of a path, last first, so that the next one is taken from the back.
void pushNames(const QByteArray& path, std::vector<QByteArray>* pending)
{
    const QList<QByteArray> names = path.split('/');
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            pending->push_back(*it);
}

// What the link holds; empty with errno set when it cannot be read.
QByteArray linkText(const QByteArray& link, qint64 reported)
{
    QByteArray text(qMax<qint64>(reported, 255) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return {};
        if (n < text.size()) {
            text.truncate(n);
            if (text.isEmpty())
                errno = ENOENT; // as the kernel answers for an empty link
            return text;
        }
        text.resize(text.size() * 2);
    }
}
} // namespace

FollowedLinks followLinks(const QString& path)
{
    const QByteArray given = QFile::encodeName(path);
    // Everything taken so far, with no link in it; empty for the root folder.
    QByteArray done;
    if (!given.startsWith('/')) {
        done = QFile::encodeName(QDir::currentPath());
        if (done == "/")
            done.clear();
    }
    std::vector<QByteArray> pending;
    pushNames(given, &pending);
    int links = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.back();
        pending.pop_back();
        if (name == "..") {
            // What is done holds no link, so its parent is the one the kernel would take.
            done.truncate(qMax<qsizetype>(done.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray next = done + '/' + name;
        struct stat st {};
        if (::lstat(next.constData(), &st) != 0) {
            // A name not there yet is the file to be made; a missing folder stops here.
            if (errno == ENOENT && pending.empty())
                return {QFile::decodeName(next), 0};
            return {{}, errno};
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > maxLinks)
                return {{}, ELOOP};
            struct stat folder {};
            if (::stat(done.isEmpty() ? "/" : done.constData(), &folder) != 0)
                return {{}, errno};
            if (!mayFollow(st, folder))
                return {{}, EACCES};
            const QByteArray text = linkText(next, qint64(st.st_size));
            if (text.isEmpty())
                return {{}, errno};
            if (text.startsWith('/'))
                done.clear();
            pushNames(text, &pending);
            continue;
        }
        if (!pending.empty() && !S_ISDIR(st.st_mode))
            return {{}, ENOTDIR};
        done = next;
    }
    return {done.isEmpty() ? QStringLiteral("/") : QFile::decodeName(done), 0};
}

} // namespace document
