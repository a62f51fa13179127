#pragma once

namespace shell {

// Qt's AT-SPI bridge answers a screen reader's GetRangeExtents by asking the text interface
// for every character of the range, one after the other: for a range of up to 2^31 offsets
// (or to INT_MAX itself, where its loop never ends) the window stops answering. Once the
// bridge is up, its requests pass through a guard first, which answers GetRangeExtents on a
// pane itself (PaneAccessible::rangeRect) and hands everything else on unchanged. The panes'
// interface clamps every other offset and range itself. Installed once; does nothing where
// there is no AT-SPI bridge.
void guardAtSpiRequests();

} // namespace shell
