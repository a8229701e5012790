/*
 * Turns picture brightness into pixel temperatures, using the header's two extreme points as
 * calibration. estimateFromFile checks the file and the buffer, decodes the picture and hands it
 * to estimate, which overwrites everything after the header. The header itself is only read, so it
 * must be filled in beforehand.
 */
#include "devices/imager/data/ir/qal_infrared_picture_estimate.h"

#include "devices/imager/data/ir/qal_infrared_temperature_file.h"
#include "utils/picture/qal_picture_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

double QALInfraredPictureEstimate::color2y(QRgb pixel)
{
    return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

void QALInfraredPictureEstimate::estimate(const QImage& picture, std::vector<float>& buffer, int width, int height)
{
    if (picture.isNull() || !QALInfraredTemperatureFile::validFrameSize(width, height)
        || buffer.size() != static_cast<std::size_t>(width) * height + QALInfraredTemperatureFile::headerValues)
        return;
    QImage frame = picture.size() == QSize(width, height)
                       ? picture
                       : picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The loop below reads scan lines as QRgb, which needs this 32-bit layout whatever format the
    // picture came in.
    frame = frame.convertToFormat(QImage::Format_RGB32);

    auto clampTo = [](float v, int size) {
        // The float is limited before the cast because converting an out-of-range float to int is
        // undefined. With size 256, 300 becomes 256 and then 255, and -5 becomes -1 and then 0;
        // NaN and infinity give 0.
        return std::isfinite(v) ? std::clamp(static_cast<int>(std::clamp(v, -1.0f, float(size))), 0, size - 1) : 0;
    };
    const int maxCol = clampTo(buffer[1], width), maxRow = clampTo(buffer[2], height);
    const int minCol = clampTo(buffer[4], width), minRow = clampTo(buffer[5], height);
    const double tMax = buffer[3], tMin = buffer[6];

    const double yMax = color2y(frame.pixel(maxCol, maxRow));
    const double yMin = color2y(frame.pixel(minCol, minRow));
    const double span = yMax - yMin;

    for (int i = 0; i < height; ++i) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(i));
        float* out = buffer.data() + static_cast<std::size_t>(width) * i + QALInfraredTemperatureFile::headerValues;
        for (int j = 0; j < width; ++j) {
            double t = tMin;
            // Equal brightness at both points gives no scale, so all pixels get tMin instead of a
            // division by zero.
            if (span != 0.0) {
                // With yMin 50, yMax 200, tMin 20 and tMax 35, brightness 110 gives 60 / 150 * 15
                // + 20 = 26, while 230 gives 38 and is cut to 35.
                t = (color2y(line[j]) - yMin) / span * (tMax - tMin) + tMin;
                if (t > tMax)
                    t = tMax;
                // Written negated so that a NaN also ends as tMin; t < tMin would let it through.
                if (!(t >= tMin))
                    t = tMin;
            }
            out[j] = static_cast<float>(t);
        }
    }
}

bool QALInfraredPictureEstimate::estimateFromFile(const QString& path, std::vector<float>& buffer, int width,
                                                  int height, QString* error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() <= 10)
        return true;
    // estimate() returns silently on a mismatch, so it has to be caught here to be reported.
    if (!QALInfraredTemperatureFile::validFrameSize(width, height)
        || buffer.size() != static_cast<std::size_t>(width) * height + QALInfraredTemperatureFile::headerValues) {
        if (error)
            *error = QStringLiteral("the temperature buffer does not fit a %1 x %2 frame").arg(width).arg(height);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    file.close();
    // The format is taken from the content, not from the name; the size the
    // header announces is capped before any pixel is read.
    QString refused;
    const QImage picture = QALPictureReader::read(path, {}, QALPictureBudget::page(), &refused);
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("cannot decode the picture %1: %2").arg(path, refused);
        return false;
    }
    estimate(picture, buffer, width, height);
    return true;
}
