// A broken float recording (NaN or infinite samples) draws from the samples
// that are numbers; no chart gets a point that is not finite.

#include "chart_fixture.h"

#include "charts/qal_chart_slice_loader.h"
#include "charts/qal_waveform_chart.h"

#include "testsupport/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace charts_test;

namespace {

QVector<float> brokenSamples(int n)
{
    QVector<float> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = float(std::sin(i * 0.05));
    s[0] = std::numeric_limits<float>::quiet_NaN();
    s[n / 2] = std::numeric_limits<float>::infinity();
    s[n - 1] = -std::numeric_limits<float>::infinity();
    // A stretch of NaN longer than one column of the long case.
    for (int i = n / 4; i < n / 4 + std::min(n / 8, 4000); ++i)
        s[i] = std::numeric_limits<float>::quiet_NaN();
    return s;
}

TEST(NonFiniteSamples, WaveformPointsAreAllFinite)
{
    // Fewer samples than columns, many more, and a single one.
    for (int n : {40, 96000, 1}) {
        SCOPED_TRACE(n);
        QALWaveformInput in;
        in.samples = n == 1 ? QVector<float>{std::numeric_limits<float>::quiet_NaN()} : brokenSamples(n);
        in.sampleRate = 96000;
        const QALChartPicture pic = QALWaveformChart::picture(in, QSize(600, 200));
        int points = 0;
        for (const QALChartPolyline& line : pic.polylines)
            for (const QPointF& p : line.points) {
                ++points;
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y())) << p.x() << "," << p.y();
            }
        if (n > 1) {
            EXPECT_GT(points, 0) << "the finite samples are still drawn";
        }
        for (const QALChartText& t : pic.texts)
            EXPECT_FALSE(t.text.contains("nan", Qt::CaseInsensitive) || t.text.contains("inf", Qt::CaseInsensitive))
                << t.text.toStdString();
    }
}

TEST(NonFiniteSamples, TheSliceEveryChartReadsHoldsNumbersOnly)
{
    testsupport::TempDir dir;
    const QString wav = dir.file("broken.wav");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(floatWav(brokenSamples(96000 * 3), 96000));
    f.close();
    QALAudioSliceRequest r;
    r.wavPath = wav;
    r.position = 0.5;
    const QVector<float> slice = qalReadAudioSlice(r);
    ASSERT_FALSE(slice.isEmpty());
    for (float v : slice)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
