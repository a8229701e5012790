/*
 * Estimates how many bytes a kernel's steering and distance tables take for a configuration, and
 * how much memory one kernel may use. Negative sizes count as zero, and the products are formed in
 * 64 bits because they soon exceed an int.
 */
#include "kernel/qaldoamemory.h"

#include <unistd.h>

#include <algorithm>

#include "QALDoa5/kernel/stcamcfg.h"

uint64_t qalDoaSteeringBytes(const StCamCfg& c)
{
    const uint64_t m = uint64_t(std::max(c.channelNum, 0));
    const uint64_t r = uint64_t(std::max(c.imgRows, 0));
    const uint64_t cols = uint64_t(std::max(c.imgCols, 0));
    const uint64_t fullBins = uint64_t(std::max(c.frameSize, 0) / 2 + 1);
    // With freqAverage a frame of 1024 samples needs 1024 / 4 + 1 = 257 rows instead of 513.
    const uint64_t v3Bins = c.freqAverage ? uint64_t(std::max(c.frameSize, 0) / 4 + 1) : fullBins;
    const uint64_t v3 = v3Bins * 2 * m * r * cols + r * cols * m * 16;
    const uint64_t extra = fullBins * 2 * m * (r / 2) * (cols / 2) + (r / 2) * (cols / 2) * m * 16;
    uint64_t g = std::max(r, cols) + 2;
    g += g & 1;
    const uint64_t v4 = 2 * fullBins * g * g * 8;
    return v3 + extra + v4;
}

uint64_t qalDoaDistanceTableBytes(const StCamCfg& c)
{
    const uint64_t gr = uint64_t(std::max(int(c.distanceMeasureRow), 0));
    const uint64_t gc = uint64_t(std::max(int(c.distanceMeasureCol), 0));
    return gr * gc * 512 * uint64_t(std::max(c.channelNum, 0)) * 4;
}

uint64_t qalDoaMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return uint64_t(4) << 30;
    return uint64_t(pages) * uint64_t(size) / 2;
}
