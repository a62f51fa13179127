#pragma once

// Every place and size of the windows is written in twips (1/1440 inch), the unit the
// windows were laid out in; this is the one place where they become pixels.
namespace shell::twips {

// 15 twips a pixel at 96 DPI. Rounds to the nearest pixel.
int toPixels(int twips, double logicalDpi);

} // namespace shell::twips
