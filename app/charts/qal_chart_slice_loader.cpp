#include "charts/qal_chart_slice_loader.h"

#include "devices/imager/data/qal_data_tools.h"

QVector<float> qalReadAudioSlice(const QALAudioSliceRequest& request)
{
    return getWaveAudioDurationSamples(request.card, request.wavPath, request.position, request.audioVideoOffset,
                                       std::chrono::milliseconds(request.durationMs));
}
