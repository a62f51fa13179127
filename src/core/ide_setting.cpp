#include "core/ide_setting.h"

#include "core/settings.h"

#include <QDir>

namespace ide {
namespace {
constexpr char group[] = "pascal";
constexpr char key[] = "by";
} // namespace

QString readIdePath()
{
    return settings::value(group, key);
}

document::Failure storeIdePath(const QString& idePath)
{
    // With backslashes on Windows, as its programs write paths.
    return settings::setValue(group, key, QDir::toNativeSeparators(idePath));
}

} // namespace ide
