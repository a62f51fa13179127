/*
 * Scales layout lengths to pixels: at 144 DPI, 5 twips give 1 and -5 give -1.
 */
#include "core/twips.h"

#include <cmath>

namespace shell::twips {

int toPixels(int twips, double logicalDpi)
{
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

} // namespace shell::twips
