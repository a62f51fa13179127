#pragma once

#include <optional>

namespace shell {

// The main window's resize rule, free of widgets so it can be checked on numbers alone.
// All values are pixels. A step whose result is negative is skipped (std::nullopt): the
// control keeps its previous size. Zero is applied.
struct PaneLayoutInput {
    int outerWidth = 0;      // the window's width including its frame
    int clientHeight = 0;    // height of the client area (below the menu bar)
    int statusBarHeight = 0; // StatusBar1's fixed height
    int text1Top = 0;        // Text1 never moves
    int sideMargin = 0;      // what the panes give up against the outer width
};

struct PaneLayout {
    std::optional<int> text1Width;
    std::optional<int> text2Width;
    int statusBarTop = 0; // docked: always placed, whatever the result
    std::optional<int> text1Height;
};

PaneLayout layoutPanes(const PaneLayoutInput& in);

} // namespace shell
