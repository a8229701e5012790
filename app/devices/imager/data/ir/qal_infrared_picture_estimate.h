#pragma once

#include "app/app_export.h"

#include <QImage>
#include <QString>
#include <QtGui/qrgb.h>

#include <vector>

// Estimates the pixel temperatures of a header-only frame from the brightness
// of the infrared picture: brightness maps linearly between the picture's
// pixels at the frame's minimum and maximum, clamped to [Tmin, Tmax].
class APP_EXPORT QALInfraredPictureEstimate {
public:
    // Luminance 0.299 R + 0.587 G + 0.114 B, channels 0 to 255.
    static double color2y(QRgb pixel);

    // Fills the W x H pixels of `buffer` (W x H + 10 floats, header set) from
    // `picture`, which is first scaled to W x H when its size differs. Header
    // positions outside the frame are clamped onto its border.
    static void estimate(const QImage& picture, std::vector<float>& buffer, int width, int height);

    // estimate() from the picture file at `path`. A missing file, or one of at
    // most 10 bytes, changes nothing and succeeds. False, with the reason in
    // `error`, when the picture cannot be decoded or the buffer does not fit
    // the frame size.
    static bool estimateFromFile(const QString& path, std::vector<float>& buffer, int width, int height,
                                 QString* error = nullptr);
};
