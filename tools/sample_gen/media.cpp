/*
 * Builds the audio and picture bytes of the samples in memory, without touching the disk.
 * toneSamples() makes the float samples and floatWav() puts a header before them, so both calls
 * need the same rate. picture() paints and encodes an image on its own. Each function pauses the
 * watchdog for its whole run, and the pauses nest when a caller already holds one.
 */
#include "samplegen/sample_gen.h"

#include "testsupport/watchdog.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>

namespace samplegen {

QByteArray floatWav(const std::vector<float>& samples, int rate)
{
    const testsupport::WatchdogPause own;
    // Four bytes a sample: 3 s at 96000 Hz is 288000 samples, or 1152000 bytes. The size fields of
    // the format have 32 bits.
    const quint32 dataBytes = quint32(samples.size() * sizeof(float));
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 44 - 8 = 36 header bytes.
    u32(36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    u32(16);
    u16(3); // IEEE float
    u16(1); // mono
    u32(quint32(rate));
    u32(quint32(rate) * 4);
    u16(4);
    u16(32);
    out.append("data", 4);
    u32(dataBytes);
    for (float s : samples) {
        char b[4];
        qToLittleEndian(s, b);
        out.append(b, 4);
    }
    return out;
}

std::vector<float> toneSamples(double seconds, int rate, bool dischargeBursts, unsigned seed)
{
    const testsupport::WatchdogPause own;
    // Rounds down to whole samples; zero or negative seconds give an empty vector.
    const size_t n = size_t(std::max(0.0, seconds) * rate);
    std::vector<float> out(n);
    unsigned state = seed * 2654435761u + 1u;
    const double twoPi = 2.0 * M_PI;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the same seed repeats the same noise.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits give a value in [0, 1), which becomes noise from -0.01 to just under
        // 0.01.
        const double noise = (double(state >> 8) / double(1u << 24) - 0.5) * 0.02;
        const double t = double(i) / rate;
        double v = 0.5 * std::sin(twoPi * 1000.0 * t) + noise;
        if (dischargeBursts) {
            // A short ringing burst near each positive crest of 50 Hz mains.
            const double phase = std::fmod(t, 0.02);
            // The 20 ms period crests at a quarter, 5 ms. The 0.2 ms window holds four cycles of
            // 20 kHz, about 19 samples at 96000 Hz, and the sum stays below 1 (0.5 + 0.01 + 0.4).
            if (phase > 0.005 && phase < 0.0052)
                v += 0.4 * std::sin(twoPi * 20000.0 * t);
        }
        out[i] = float(v);
    }
    return out;
}

QByteArray picture(int width, int height, const QString& label, const char* format)
{
    const testsupport::WatchdogPause own;
    QImage image(width, height, QImage::Format_RGB32);
    // The label is not drawn; its hash picks the tint.
    const uint hue = qHash(label) % 360;
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = QColor::fromHsv(int(hue), 120, 80 + 150 * x / std::max(1, width - 1)).rgb();
    }
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(width / 2, height / 2), width / 8, height / 8);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

} // namespace samplegen
