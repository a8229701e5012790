#pragma once

// Builders of infrared temperature files and frames for the tests.

#include <QByteArray>
#include <QtGlobal>

#include <limits>
#include <vector>

namespace irfix {

// The temperature a point without a reading gives.
constexpr double none = -std::numeric_limits<double>::infinity();

// Values as the device stores them: signed 16-bit big-endian.
inline QByteArray be16(const std::vector<qint16>& values)
{
    QByteArray out;
    for (qint16 v : values) {
        const auto u = static_cast<quint16>(v);
        out.append(static_cast<char>(u >> 8));
        out.append(static_cast<char>(u & 0xff));
    }
    return out;
}

// A header of 10 values in tenths; positions are stored x 10 as well.
inline std::vector<qint16> header(int maxCol, int maxRow, double tMax, int minCol, int minRow, double tMin)
{
    auto tenths = [](double t) { return static_cast<qint16>(qRound(t * 10)); };
    return {0,
            static_cast<qint16>(maxCol * 10),
            static_cast<qint16>(maxRow * 10),
            tenths(tMax),
            static_cast<qint16>(minCol * 10),
            static_cast<qint16>(minRow * 10),
            tenths(tMin),
            0,
            0,
            0};
}

// A buffer of W x H + 10 floats whose pixel (r, c) is `pixel(r, c)`.
template <typename Fn>
std::vector<float> frameBuffer(int w, int h, Fn pixel)
{
    std::vector<float> b(static_cast<std::size_t>(w) * h + 10, 0.0f);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            b[static_cast<std::size_t>(r) * w + c + 10] = pixel(r, c);
    return b;
}

} // namespace irfix
