#include "core/resize_rule.h"

namespace shell {

namespace {
std::optional<int> acceptIfNotNegative(int v)
{
    if (v < 0)
        return std::nullopt;
    return v;
}
} // namespace

PaneLayout layoutPanes(const PaneLayoutInput& in)
{
    // Four independent steps, in this order; one that fails does not stop the next.
    PaneLayout out;
    out.text1Width = acceptIfNotNegative(in.outerWidth - in.sideMargin);
    out.text2Width = acceptIfNotNegative(in.outerWidth - in.sideMargin);
    out.statusBarTop = in.clientHeight - in.statusBarHeight;
    out.text1Height = acceptIfNotNegative(out.statusBarTop - in.text1Top);
    return out;
}

} // namespace shell
