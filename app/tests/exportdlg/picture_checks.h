#pragma once

#include <QImage>

namespace exportdlg_test {

// True when every third pixel of every third row is the first pixel's colour:
// a capture of a widget that drew nothing.
inline bool isUniform(const QImage& img)
{
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace exportdlg_test
