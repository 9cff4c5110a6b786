// Widths given in twips (1/1440 inch) as pixels of a widget's screen: 15 twips a pixel at 96 dpi.
#pragma once

#include <QWidget>

namespace relvano::app {

inline int twipsToPixels(int twips, const QWidget* widget) {
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return (twips * (dpi > 0 ? dpi : 96) + 720) / 1440;
}

} // namespace relvano::app
