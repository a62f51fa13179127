#include "core/ide_setting.h"

#include "core/settings.h"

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
    return settings::setValue(group, key, idePath);
}

} // namespace ide
