/*
 * Converts between twips, 1440 to the inch, and pixels, rounding to the nearest: at 96 dpi, 15
 * twips make 1 pixel.
 */
#include "shell/twips.h"

#include <cmath>

namespace twips {

int toPixels(int twips, double logicalDpi)
{
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

int fromPixels(int pixels, double logicalDpi)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / logicalDpi));
}

} // namespace twips
