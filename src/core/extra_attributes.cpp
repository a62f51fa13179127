#include "core/extra_attributes.h"

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

namespace document {
namespace {
bool carried(const char* name)
{
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// Asks with a buffer of the size the system gives, again while what is asked for grows between
// the two calls. False with errno set when it cannot be read.
template <typename Read> bool readGrowing(QByteArray* out, Read read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        out->resize(qsizetype(size));
        if (size == 0)
            return true;
        const ssize_t got = read(out->data(), size_t(size));
        if (got >= 0) {
            out->truncate(qsizetype(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}
} // namespace

bool copyExtraAttributes(const QByteArray& from, int to)
{
    QByteArray names;
    if (!readGrowing(&names, [&](char* buffer, size_t size) {
            return ::listxattr(from.constData(), buffer, size);
        }))
        return errno == ENOTSUP || errno == ENOSYS;
    for (qsizetype at = 0; at < names.size();) {
        const char* name = names.constData() + at;
        at += qsizetype(std::strlen(name)) + 1;
        if (!carried(name))
            continue;
        QByteArray value;
        if (!readGrowing(&value, [&](char* buffer, size_t size) {
                return ::getxattr(from.constData(), name, buffer, size);
            })) {
            // Removed since the list was read: there is nothing to carry.
            if (errno == ENODATA)
                continue;
            return false;
        }
        if (::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

} // namespace document
