/*
 * Turns magnitude spectra into a magma-coloured image and surrounds it with time and frequency
 * labels. Second-generation records go through sliceRequest() and loadInput(), which either reuse
 * the spectra the record holds or read an audio slice and transform it in compute();
 * first-generation records go through input() and use their stored spectra. Both paths end in
 * bandImage(), whose pixels are coloured from a table built once out of level() and
 * getColorFromGradient(). picture() then lays out the image and labels, and the generation flag
 * selects the time axis.
 */
#include "charts/qal_spectrogram_chart.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_data_tools.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The published magma colour map (CC0), 256 entries.
constexpr std::array<quint32, 256> kMagma = {
    0x000004, 0x010005, 0x010106, 0x010108, 0x020109, 0x02020B, 0x02020D, 0x03030F,
    0x030312, 0x040414, 0x050416, 0x060518, 0x06051A, 0x07061C, 0x08071E, 0x090720,
    0x0A0822, 0x0B0924, 0x0C0926, 0x0D0A29, 0x0E0B2B, 0x100B2D, 0x110C2F, 0x120D31,
    0x130D34, 0x140E36, 0x150E38, 0x160F3B, 0x180F3D, 0x19103F, 0x1A1042, 0x1C1044,
    0x1D1147, 0x1E1149, 0x20114B, 0x21114E, 0x221150, 0x241253, 0x251255, 0x271258,
    0x29115A, 0x2A115C, 0x2C115F, 0x2D1161, 0x2F1163, 0x311165, 0x331067, 0x341069,
    0x36106B, 0x38106C, 0x390F6E, 0x3B0F70, 0x3D0F71, 0x3F0F72, 0x400F74, 0x420F75,
    0x440F76, 0x451077, 0x471078, 0x491078, 0x4A1079, 0x4C117A, 0x4E117B, 0x4F127B,
    0x51127C, 0x52137C, 0x54137D, 0x56147D, 0x57157E, 0x59157E, 0x5A167E, 0x5C167F,
    0x5D177F, 0x5F187F, 0x601880, 0x621980, 0x641A80, 0x651A80, 0x671B80, 0x681C81,
    0x6A1C81, 0x6B1D81, 0x6D1D81, 0x6E1E81, 0x701F81, 0x721F81, 0x732081, 0x752181,
    0x762181, 0x782281, 0x792282, 0x7B2382, 0x7C2382, 0x7E2482, 0x802582, 0x812581,
    0x832681, 0x842681, 0x862781, 0x882781, 0x892881, 0x8B2981, 0x8C2981, 0x8E2A81,
    0x902A81, 0x912B81, 0x932B80, 0x942C80, 0x962C80, 0x982D80, 0x992D80, 0x9B2E7F,
    0x9C2E7F, 0x9E2F7F, 0xA02F7F, 0xA1307E, 0xA3307E, 0xA5317E, 0xA6317D, 0xA8327D,
    0xAA337D, 0xAB337C, 0xAD347C, 0xAE347B, 0xB0357B, 0xB2357B, 0xB3367A, 0xB5367A,
    0xB73779, 0xB83779, 0xBA3878, 0xBC3978, 0xBD3977, 0xBF3A77, 0xC03A76, 0xC23B75,
    0xC43C75, 0xC53C74, 0xC73D73, 0xC83E73, 0xCA3E72, 0xCC3F71, 0xCD4071, 0xCF4070,
    0xD0416F, 0xD2426F, 0xD3436E, 0xD5446D, 0xD6456C, 0xD8456C, 0xD9466B, 0xDB476A,
    0xDC4869, 0xDE4968, 0xDF4A68, 0xE04C67, 0xE24D66, 0xE34E65, 0xE44F64, 0xE55064,
    0xE75263, 0xE85362, 0xE95462, 0xEA5661, 0xEB5760, 0xEC5860, 0xED5A5F, 0xEE5B5E,
    0xEF5D5E, 0xF05F5E, 0xF1605D, 0xF2625D, 0xF2645C, 0xF3655C, 0xF4675C, 0xF4695C,
    0xF56B5C, 0xF66C5C, 0xF66E5C, 0xF7705C, 0xF7725C, 0xF8745C, 0xF8765C, 0xF9785D,
    0xF9795D, 0xF97B5D, 0xFA7D5E, 0xFA7F5E, 0xFA815F, 0xFB835F, 0xFB8560, 0xFB8761,
    0xFC8961, 0xFC8A62, 0xFC8C63, 0xFC8E64, 0xFC9065, 0xFD9266, 0xFD9467, 0xFD9668,
    0xFD9869, 0xFD9A6A, 0xFD9B6B, 0xFE9D6C, 0xFE9F6D, 0xFEA16E, 0xFEA36F, 0xFEA571,
    0xFEA772, 0xFEA973, 0xFEAA74, 0xFEAC76, 0xFEAE77, 0xFEB078, 0xFEB27A, 0xFEB47B,
    0xFEB67C, 0xFEB77E, 0xFEB97F, 0xFEBB81, 0xFEBD82, 0xFEBF84, 0xFEC185, 0xFEC287,
    0xFEC488, 0xFEC68A, 0xFEC88C, 0xFECA8D, 0xFECC8F, 0xFECD90, 0xFECF92, 0xFED194,
    0xFED395, 0xFED597, 0xFED799, 0xFED89A, 0xFDDA9C, 0xFDDC9E, 0xFDDEA0, 0xFDE0A1,
    0xFDE2A3, 0xFDE3A5, 0xFDE5A7, 0xFDE7A9, 0xFDE9AA, 0xFDEBAC, 0xFCECAE, 0xFCEEB0,
    0xFCF0B2, 0xFCF2B4, 0xFCF4B6, 0xFCF6B8, 0xFCF7B9, 0xFCF9BB, 0xFCFBBD, 0xFCFDBF,
};

// Colours by the top bits of a float magnitude: exponent and 8 mantissa bits.
// A bucket is 1/256 of an octave wide (0.017 dB), far below one colour step,
// and its colour is that of its lower edge, so powers of two are exact.
// Exponents below 2^-40 and from 2^40 lie beyond both ends of the level range.
constexpr int kMinExponent = 127 - 40;
// Exclusive upper bound: the table covers 80 exponents with 256 buckets each, 20480 colours in
// all.
constexpr int kMaxExponent = 127 + 40;

// Replaces a logarithm and an interpolation per pixel by one table read. The constructor and
// colour() must split the float's bits in the same way, or the colours shift.
struct LevelColours {
    std::vector<QRgb> table;
    LevelColours() : table(std::size_t(kMaxExponent - kMinExponent) * 256)
    {
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Builds the float at a bucket's lower edge: sign 0, the exponent, the top 8 mantissa
            // bits, and 15 zero bits. Entry 10240 is 40 exponents above the start, which gives
            // 0x3F800000, or 1.0, and so level 0.5.
            const quint32 bits = quint32((kMinExponent << 8) + int(i)) << 15;
            float v;
            std::memcpy(&v, &bits, sizeof v);
            table[i] = getColorFromGradient(QALSpectrogramPainter::level(v));
        }
    }
    QRgb colour(float v) const
    {
        // The negated test also catches NaN. Without it, a negative value's sign bit or a NaN's
        // exponent would read as a huge exponent and give the brightest colour.
        if (!(v > 0.0f))
            return 0xFF000000u | kMagma.front();
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int exponent = int(bits >> 23);
        if (exponent < kMinExponent)
            return 0xFF000000u | kMagma.front();
        // Infinity has the exponent 255 and ends here too, before it could index past the table.
        if (exponent >= kMaxExponent)
            return 0xFF000000u | kMagma.back();
        // Undoes the constructor's packing: 1.0f shifted right by 15 is 32512, less 22272 is entry
        // 10240.
        return table[(bits >> 15) - quint32(kMinExponent << 8)];
    }
};

const LevelColours& levelColours()
{
    // Built on first use; the language lets one thread construct it while others wait, and
    // afterwards it is only read.
    static const LevelColours colours;
    return colours;
}

QString labelText(double value, int decimals) { return qalChartNumber(value, decimals); }

} // namespace

// Interpolates each channel between two neighbouring entries. Level 0.5 scales to 127.5, halfway
// between 0xB5367A and 0xB73779, and rounds to 0xB6377A. NaN takes the lowest colour, like 0 and
// below.
QRgb getColorFromGradient(double level)
{
    if (!(level > 0.0))
        return 0xFF000000u | kMagma.front();
    if (level >= 1.0)
        return 0xFF000000u | kMagma.back();
    const double scaled = level * 255.0;
    const int i = std::min(int(std::floor(scaled)), 255);
    // Entry i + 1 is read below, so i must stay under 255 even if the product rounds up.
    if (i >= 255)
        return 0xFF000000u | kMagma.back();
    const double f = scaled - i;
    const QRgb a = kMagma[std::size_t(i)], b = kMagma[std::size_t(i) + 1];
    auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// Up to 20 seconds the steps divide the axis into at most ten parts. Beyond that the step stays at
// 5 seconds and the number of parts grows with the length.
double QALSpectrogramPainter::getTimeStep(double seconds)
{
    if (seconds <= 1.0)
        return 0.1;
    if (seconds <= 2.0)
        return 0.2;
    if (seconds <= 4.0)
        return 0.4;
    if (seconds <= 10.0)
        return 1.0;
    if (seconds <= 20.0)
        return 2.0;
    return 5.0;
}

double QALSpectrogramPainter::level(double magnitude)
{
    if (!(magnitude > 0.0))
        return 0.0;
    // A magnitude of 1 lies in the middle at 0.5; 1e-12 and 1e12 are the two ends.
    return std::clamp((10.0 * std::log10(magnitude) + 120.0) / 240.0, 0.0, 1.0);
}

// The first spectrum sets the image height. A shorter one leaves its upper rows in the floor
// colour, and the extra bins of a longer one are dropped.
QALSpectrogramData QALSpectrogramPainter::bandImage(const QVector<QVector<double>>& spectra)
{
    if (spectra.isEmpty() || spectra.first().isEmpty())
        return {};
    const int columns = int(spectra.size());
    const int bands = int(spectra.first().size());
    // This format holds one 32-bit QRgb per pixel, which the cast of scanLine() below relies on.
    QImage image(columns, bands, QImage::Format_RGB32);
    const LevelColours& colours = levelColours();
    const QRgb floor = colours.colour(0.0f);
    // Filled row by row, so that the writes run along the image's memory;
    // the reads walk the spectra in step.
    std::vector<const double*> source(static_cast<std::size_t>(columns));
    std::vector<int> have(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        // These pointers stay valid because the spectra are not changed while the image is filled.
        source[std::size_t(k)] = spectra[k].constData();
        have[std::size_t(k)] = std::min(bands, int(spectra[k].size()));
    }
    for (int j = 0; j < bands; ++j) {
        // Image rows run downwards, so bin 0 goes to the last row.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(bands - 1 - j));
        for (int k = 0; k < columns; ++k)
            row[k] = j < have[std::size_t(k)] ? colours.colour(float(source[std::size_t(k)][j])) : floor;
    }
    return {image};
}

QVector<QALChartLabel> QALSpectrogramPainter::timeLabels(int durationMs, bool firstGeneration)
{
    const double t = durationMs / 1000.0;
    const double step = getTimeStep(t);
    QVector<QALChartLabel> labels;
    if (firstGeneration) {
        // The small addend keeps a quotient that falls just short of a whole number from losing a
        // step. For 989 ms the step is 0.1, so n is 10 and eleven labels are spread evenly from
        // 0.0 to 1.0.
        const int n = int(t / step + 1e-9) + 1;
        for (int k = 0; k <= n; ++k) {
            const double f = double(k) / n;
            labels.append({f, labelText(f * t, 1)});
        }
        return labels;
    }
    return timeAxisLabels(t);
}

QVector<QALChartLabel> QALSpectrogramPainter::timeAxisLabels(double seconds)
{
    const double t = seconds;
    // One label is returned rather than none, because picture() takes the last time label when it
    // places the unit.
    if (!(t > 0.0) || !std::isfinite(t))
        return {{0.0, labelText(0.0, 2)}};
    // No more labels than an axis can show: a length from a damaged file
    // must not make millions of them.
    constexpr double kMostLabels = 1000.0;
    // Each branch gives at least 3 labels, so the division by count - 1 below is defined. The
    // labels divide the whole length evenly and need not fall on multiples of the step: 2.5 s has
    // the step 0.4 and gets 7 labels, about 0.417 s apart. The limit is applied while the number
    // is still a double, since converting one beyond the range of int is undefined.
    int count;
    if (t <= 0.02 + 1e-12)
        count = 3;
    else if (t < 1.0)
        count = 5;
    else
        count = int(std::min(std::floor(t / getTimeStep(t) + 1e-9) + 1.0, kMostLabels));
    const int decimals = t < 1.0 ? 2 : 1;
    QVector<QALChartLabel> labels;
    for (int k = 0; k < count; ++k) {
        const double f = double(k) / (count - 1);
        labels.append({f, labelText(f * t, decimals)});
    }
    return labels;
}

// Positions run from the top edge down. With a rate of 96000 the top is 48 kHz and the step 6, so
// 6k lies at 0.875 and 48k at 0.
QVector<QALChartLabel> QALSpectrogramPainter::frequencyLabels(QALAcquisitionCardSamplesType card)
{
    const QALAcquisitionCardSamplesInfo info = qalAcquisitionCardSamplesInfo(card);
    double topKHz = info.sampleRate / 2000.0;
    if (card == QALAcquisitionCardSamplesType::k208000) {
        // The spectra of this card keep the bins up to 100 kHz only.
        const int kept = (info.frameLength / 2 + 1) * 100 / 104;
        topKHz = kept * (double(info.sampleRate) / info.frameLength) / 1000.0;
    }
    // Cut to whole kHz to keep the labels short. When the top is no multiple of 8, the eighth
    // label lies a little below the top edge: a top near 100 gives a step of 12 and ends at 96k.
    const int e = int(topKHz / 8.0);
    QVector<QALChartLabel> labels;
    for (int i = 1; i <= 8; ++i)
        labels.append({1.0 - e * i / topKHz, QString::number(e * i) + QLatin1Char('k')});
    return labels;
}

QALChartPicture QALSpectrogramPainter::picture(QSize size) const
{
    QALChartPicture pic;
    pic.size = size;
    const double W = size.width(), H = size.height();
    const double w = W - 56.0, h = H - 40.0;
    // A view too small for the margins gets a picture with only its size set.
    if (w <= 0.0 || h <= 0.0)
        return pic;
    const QRectF plot(40.0, 10.0, w, h);
    if (!m_input.data.bands.isNull()) {
        pic.image = m_input.data.bands;
        pic.imageRect = plot;
    } else {
        // Without an image the two axis lines mark out the plot area; the text is held back while
        // a result is still pending.
        pic.lines.append({QLineF(plot.bottomLeft(), plot.bottomRight()), QColor(0xCC, 0xCC, 0xCC), 1.0});
        pic.lines.append({QLineF(plot.bottomLeft(), plot.topLeft()), QColor(0xCC, 0xCC, 0xCC), 1.0});
        if (!m_input.pending)
            pic.texts.append(qalChartNoDataText(plot));
    }
    const QALChartTextStyle style; // 14 px, weight 400, line height 1.5, #333333
    // Without spectra a first-generation chart has no duration; its axis
    // shows that of the usual second's 93 spectra.
    int durationMs = m_input.durationMs;
    if (m_input.firstGeneration && durationMs <= 0)
        durationMs = 989;
    for (const QALChartLabel& l : timeLabels(durationMs, m_input.firstGeneration)) {
        QALChartText t;
        t.text = l.text;
        t.topLeft = QPointF(32.0 + l.position * (w - 8.0), h + 13.0);
        t.style = style;
        pic.texts.append(t);
    }
    QALChartText unit;
    unit.text = QStringLiteral("s");
    unit.topLeft = QPointF(m_input.firstGeneration ? w + 44.0 : w + 50.0, h + 13.0);
    unit.style = style;
    // Has to run before the frequency labels are added, while the last text in the list is still
    // the last time label.
    qalChartFitRowEnd(pic.texts.last(), unit, W);
    pic.texts.append(unit);
    for (const QALChartLabel& l : frequencyLabels(m_input.card)) {
        QALChartText t;
        t.text = l.text;
        t.topLeft = QPointF(12.0, l.position * h + 7.0);
        t.style = style;
        pic.texts.append(t);
    }
    return pic;
}

// ---- from records ------------------------------------------------------------

bool QALSpectrogramPainter::usesRecordSpectra(const QALAudioSliceRequest& request)
{
    // The record transforms the same one-second window at every play
    // position for its FFT chart; transforming it again would add nothing.
    return request.durationMs == kRecordWindowMs && request.audioVideoOffset == QALAudioSliceRequest{}.audioVideoOffset;
}

Observable<int>& QALSpectrogramPainter::spectrogramDurationMode()
{
    static Observable<int> mode{0};
    return mode;
}

double QALSpectrogramPainter::getPeriodMs(int mainsHz)
{
    // A frequency of 0 would divide by zero and is treated as 50 Hz, which has a 20 ms period.
    return mainsHz == 0 ? 20.0 : 1000.0 / mainsHz;
}

// Modes outside 1 to 5 give one second. The result is rounded to whole milliseconds: mode 3 at 60
// Hz is 5 x 16.67, or 83 ms.
std::chrono::milliseconds QALSpectrogramPainter::getSpectrogramDuration(int mode, int mainsHz)
{
    static constexpr int kPeriods[] = {1, 2, 5, 10, 20};
    if (mode < 1 || mode > 5)
        return std::chrono::milliseconds(1000);
    return std::chrono::milliseconds(std::lround(kPeriods[mode - 1] * getPeriodMs(mainsHz)));
}

// The duration mode counts only in the power scenario; other scenarios ask for one second. The
// offset keeps its default, which is one of the two conditions usesRecordSpectra() tests.
QALAudioSliceRequest QALSpectrogramPainter::sliceRequest(QALDataImageV1& record)
{
    const bool power = record.scenarioMode() == QALScenarioSceneModeType::power;
    const int mode = power ? spectrogramDurationMode().get() : 0;
    QALAudioSliceRequest r;
    r.wavPath = record.wavFullName();
    r.card = record.cardMode();
    r.position = record.playProgressValue();
    // The reader's own offset, as the record's audio window uses it.
    r.durationMs = int(getSpectrogramDuration(mode, qalPowerFrequencyHz(record.powerACFrequency())).count());
    return r;
}

QALSpectrogramData QALSpectrogramPainter::compute(const QALAudioSliceRequest& request)
{
    const QVector<float> samples = qalReadAudioSlice(request);
    // An empty read gives a null image, which picture() shows as an empty plot.
    if (samples.isEmpty())
        return {};
    return QALSpectrogramPainter::bandImage(convertFFTwithData(request.card, samples));
}

// Card and duration come from the request and not from a second look at the record, so the labels
// describe the slice that was asked for.
QALSpectrogramInput QALSpectrogramPainter::loadInput(QALDataImageV1& record)
{
    const QALAudioSliceRequest r = sliceRequest(record);
    QALSpectrogramInput in;
    in.data = usesRecordSpectra(r) ? QALSpectrogramPainter::bandImage(record.fftDataList())
                                   : QALChartSliceLoader<QALSpectrogramData>::load(r, &QALSpectrogramPainter::compute);
    in.card = r.card;
    in.durationMs = r.durationMs;
    return in;
}

int QALSpectrogramPainter::durationMs(int spectra)
{
    // The product is formed in 64 bits because it would overflow an int above about two million
    // spectra. 93 spectra give 989 ms.
    return int(qint64(spectra) * 1000 / 94);
}

// The length follows from the number of stored spectra. An empty list gives 0, for which picture()
// substitutes its usual length.
QALSpectrogramInput QALSpectrogramPainter::input(const QALDataImageV0& record)
{
    QALSpectrogramInput in;
    const QVector<QVector<double>>& spectra = record.fftDataList();
    in.data = QALSpectrogramPainter::bandImage(spectra);
    in.card = record.cardMode();
    in.durationMs = durationMs(int(spectra.size()));
    in.firstGeneration = true;
    return in;
}
