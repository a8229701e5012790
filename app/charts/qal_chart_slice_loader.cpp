/*
 * Reads the slice a request names and drops its non-finite samples. The result can therefore be
 * shorter than the requested duration or empty, and samples after a dropped one move forward, so
 * an index is not an exact time.
 */
#include "charts/qal_chart_slice_loader.h"

#include "devices/imager/data/qal_data_tools.h"

#include <algorithm>
#include <cmath>

QVector<float> qalReadAudioSlice(const QALAudioSliceRequest& request)
{
    QVector<float> samples = getWaveAudioDurationSamples(request.card, request.wavPath, request.position,
                                                         request.audioVideoOffset,
                                                         std::chrono::milliseconds(request.durationMs));
    // A float recording may hold NaN or infinite samples: every chart skips them.
    samples.erase(std::remove_if(samples.begin(), samples.end(), [](float v) { return !std::isfinite(v); }),
                  samples.end());
    return samples;
}
