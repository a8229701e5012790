/*
 * Builds synthetic DOA recordings in memory, well formed or with the departures the spec asks for.
 * doaFrame() fills a frame with a map of Gaussian blobs and a rising spectrum; makeDoaFile() then
 * joins header, structure list and frames, text lines mixed with raw floats, and writeDoaFile()
 * stores the result. Map and spectrum sizes come from the file spec, so a frame belongs with the
 * spec it was made from.
 */
#include "testsupport/doa_fixture.h"

#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport {

namespace {

// Six significant digits, so text values are rounded: 1234567 comes out as 1.23457e+06. Map and
// spectrum values skip this and keep their exact bits.
QByteArray num(float v)
{
    return QByteArray::number(static_cast<double>(v), 'g', 6);
}

QByteArray cell(const DoaCell& c)
{
    return num(c.value) + ' ' + QByteArray::number(c.row) + ' ' + QByteArray::number(c.col);
}

void appendFloats(QByteArray& out, const float* values, size_t count)
{
    // Little-endian IEEE-754, as the x86 memory layout already is.
    out.append(reinterpret_cast<const char*>(values), static_cast<int>(count * sizeof(float)));
}

} // namespace

// A cell is the background plus the sum of the blobs, so overlapping blobs add up. A blob of
// height 10 and spread 2 adds 10 at its centre and 10 * exp(-4/8), about 6.07, two cells away. The
// spread must not be zero, or the centre becomes 0/0.
std::vector<float> doaBlobMap(int rows, int cols, const std::vector<DoaBlob>& blobs, float background)
{
    std::vector<float> map(static_cast<size_t>(rows) * cols, background);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            float v = background;
            for (const DoaBlob& b : blobs) {
                const float dr = r - b.row, dc = c - b.col;
                v += b.height * std::exp(-(dr * dr + dc * dc) / (2.0f * b.spread * b.spread));
            }
            map[static_cast<size_t>(r) * cols + c] = v;
        }
    }
    return map;
}

DoaFrameSpec doaFrame(const DoaFileSpec& file, const std::vector<DoaBlob>& blobs)
{
    DoaFrameSpec f;
    f.map = doaBlobMap(file.resRows, file.resCols, blobs);
    // An FFT length of 1024 gives 1024 / 2 + 1 = 513 values. A negative length, say -4, gives -1,
    // which the resize below turns into an empty spectrum.
    const int specLen = (file.fftLen >> 1) + 1;
    f.spectrum.resize(specLen > 0 ? specLen : 0);
    for (size_t i = 0; i < f.spectrum.size(); ++i)
        f.spectrum[i] = 1e-6f * static_cast<float>(i + 1);
    return f;
}

QByteArray makeDoaFile(const DoaFileSpec& spec)
{
    const QByteArray eol = spec.lfOnly ? QByteArray("\n") : QByteArray("\r\n");
    QByteArray out;
    const auto line = [&](const QByteArray& text) { out += text + eol; };

    if (!spec.dropHeader) {
        const auto value = [&](const QByteArray& key, const QByteArray& real) {
            // An override replaces only the header's text; the frames below still use the real
            // numbers, so a header can disagree with its data.
            auto it = spec.headerOverride.find(key);
            return it != spec.headerOverride.end() ? it->second : real;
        };
        line("==FILE_INFO_START==");
        line("VERSION:" + value("VERSION", spec.version));
        line("RESROW:" + value("RESROW", QByteArray::number(spec.resRows)));
        line("RESCOL:" + value("RESCOL", QByteArray::number(spec.resCols)));
        line("IMGROW:" + value("IMGROW", QByteArray::number(spec.imgRows)));
        line("IMGCOL:" + value("IMGCOL", QByteArray::number(spec.imgCols)));
        line("FFTLEN:" + value("FFTLEN", QByteArray::number(spec.fftLen)));
        line("==FILE_INFO_END==");
    }
    if (!spec.dropStructure) {
        line("==STRUCT_INFO_START==");
        for (const char* name : {"ResEngMap:ON", "ResAngleEng:OFF", "ResAngleEngBGR:OFF", "PowerSpec:ON",
                                 "PowerBandsFFTSpec:ON", "maxSpl:ON", "minSpl:ON", "maxSplExtern:ON",
                                 "minSplExtern:ON", "maxSplView:ON", "minSplView:ON", "maxSplExternView:ON",
                                 "minSplExternView:ON", "peaks:ON", "firstPointInRadius:ON", "median:ON",
                                 "distance:ON"})
            line(name);
        line("==STRUCT_INFO_END==");
    }

    const int specLen = std::max((spec.fftLen >> 1) + 1, 0);
    for (size_t k = 0; k < spec.frames.size(); ++k) {
        const DoaFrameSpec& f = spec.frames[k];
        line("--start--" + QByteArray::number(static_cast<qulonglong>(k + 1)));
        line("**PowerBandsFFTSpec:" + num(f.powerBands));
        line("**maxSpl:" + cell(f.maxSpl));
        line("**minSpl:" + cell(f.minSpl));
        line("**maxSplExtern:" + cell(f.maxSplExtern));
        line("**minSplExtern:" + cell(f.minSplExtern));
        line("**maxSplView:" + cell(f.maxSplView));
        line("**minSplView:" + cell(f.minSplView));
        line("**maxSplExternView:" + cell(f.maxSplExternView));
        line("**minSplExternView:" + cell(f.minSplExternView));
        line("**firstPointInRadius:" + f.firstPointInRadius);
        line("**median:" + num(f.median));
        if (!f.duplicateMedian.isEmpty())
            line("**median:" + f.duplicateMedian);
        line("**distance:" + num(f.distance));
        // announced lets the count differ from the lines that follow; a negative value means the
        // true count.
        const auto peakLines = [&](const std::vector<DoaPeak>& peaks, int announced) {
            line("**peaks:" + QByteArray::number(announced >= 0 ? announced : static_cast<int>(peaks.size())));
            for (const DoaPeak& p : peaks)
                line(num(p.value) + ' ' + QByteArray::number(p.row) + ' ' + QByteArray::number(p.col) + ' '
                     + QByteArray::number(p.id) + ' ' + QByteArray::number(p.trackCount) + ' '
                     + QByteArray::number(p.trackFlag));
        };
        peakLines(f.peaks, f.peaksAnnounced);
        if (!f.secondPeaks.empty())
            peakLines(f.secondPeaks, -1);

        line("**PowerSpec:" + (f.powerSpecAnnounce.isEmpty() ? QByteArray::number(specLen) : f.powerSpecAnnounce));
        std::vector<float> spectrum = f.spectrum;
        // Cut or zero-padded to specLen, so the block has that size whatever the frame holds.
        // powerSpecAnnounce changes the text line alone.
        spectrum.resize(specLen, 0.0f);
        appendFloats(out, spectrum.data(), spectrum.size());
        out += "\r\n";

        line("**ResEngMap:" + QByteArray::number(spec.resRows) + 'x' + QByteArray::number(spec.resCols));
        std::vector<float> map = f.map;
        map.resize(static_cast<size_t>(std::max(spec.resRows, 0)) * std::max(spec.resCols, 0), 0.0f);
        // Rows are closed by CRLF even with lfOnly: three columns make 3 * 4 + 2 = 14 bytes a row.
        for (int r = 0; r < spec.resRows; ++r) {
            appendFloats(out, map.data() + static_cast<size_t>(r) * spec.resCols, spec.resCols);
            out += "\r\n";
        }
        // Both frame numbers in the spec count from zero, while the start label counts from one:
        // missingEndOfFrame 0 leaves out the end of frame 1.
        if (static_cast<int>(k) != spec.missingEndOfFrame)
            line("--end--");
        if (static_cast<int>(k) == spec.blankLineAfterFrame)
            line("");
    }
    // Done last, so the offset counts bytes of the finished file. A negative offset, or one at or
    // past the end, leaves it whole.
    if (spec.truncateAt >= 0 && spec.truncateAt < out.size())
        out.truncate(static_cast<int>(spec.truncateAt));
    return out;
}

bool writeDoaFile(const QString& path, const DoaFileSpec& spec)
{
    return writeFile(path, makeDoaFile(spec));
}

} // namespace testsupport
