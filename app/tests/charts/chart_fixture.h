#pragma once

#include "charts/qal_chart_picture.h"
#include "charts/qal_spectrogram_chart.h"

#include <testsupport/temp_dir.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace charts_test {

// The texts of axis labels, in their order.
inline QStringList texts(const QVector<QALChartLabel>& labels)
{
    QStringList out;
    for (const QALChartLabel& l : labels)
        out << l.text;
    return out;
}

// A mono 32-bit float WAV of the given samples.
inline QByteArray floatWav(const QVector<float>& samples, int sampleRate)
{
    const qint64 dataBytes = qint64(samples.size()) * 4;
    QByteArray b(44, '\0');
    auto put16 = [&b](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
    auto put32 = [&b](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
    memcpy(b.data(), "RIFF", 4);
    put32(4, quint32(36 + dataBytes));
    memcpy(b.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3);
    put16(22, 1);
    put32(24, quint32(sampleRate));
    put32(28, quint32(sampleRate * 4));
    put16(32, 4);
    put16(34, 32);
    memcpy(b.data() + 36, "data", 4);
    put32(40, quint32(dataBytes));
    b.append(reinterpret_cast<const char*>(samples.constData()), int(dataBytes));
    return b;
}

// `seconds` of a tone with a slow sweep and short bursts, so that the
// spectrogram and the waveform have something to show.
inline QVector<float> testSignal(int sampleRate, double seconds)
{
    const int n = int(sampleRate * seconds);
    QVector<float> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / sampleRate;
        const double sweep = 8000.0 + 16000.0 * t;
        double v = 0.3 * std::sin(2 * M_PI * 1000.0 * t) + 0.2 * std::sin(2 * M_PI * sweep * t);
        if (i % 9600 < 96)
            v += 0.4 * std::sin(2 * M_PI * 30000.0 * t);
        s[i] = float(v * (0.6 + 0.4 * std::sin(2 * M_PI * 5 * t)));
    }
    return s;
}

// Folder under the build tree where rendered charts are written to be looked at.
inline QString outputDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test_output/charts");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

inline void savePng(const QImage& image, const QString& name)
{
    image.save(outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 120 && qGreen(c) < 190 && qGreen(c) > 60;
}

inline int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace charts_test
