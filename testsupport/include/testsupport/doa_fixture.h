#pragma once

// Writer of synthetic .doa energy-map result files for tests, written from the
// file format alone (not from the library's own writer), with switches that
// break the file in the ways real damage or hostile input would.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace testsupport {

struct DoaPeak {
    float value = 0.0f;
    int row = 0;
    int col = 0;
    int id = 0;
    int trackCount = 0;
    int trackFlag = 0;
};

// A Gaussian blob on the map: peak height, centre and spread in cells.
struct DoaBlob {
    float height = 1e-3f;
    float row = 0.0f;
    float col = 0.0f;
    float spread = 3.0f;
};

// One (value, row, col) triple of the maxSpl kind.
struct DoaCell {
    float value = 0.0f;
    int row = 0;
    int col = 0;
};

struct DoaFrameSpec {
    std::vector<float> map;      // rows x cols values, row-major (row = first index); zeros when empty
    std::vector<float> spectrum; // (FFTLEN >> 1) + 1 values; zeros when empty
    float powerBands = 61.2345f;
    DoaCell maxSpl{1e-3f, 20, 30}, minSpl{1e-7f, 0, 0};
    DoaCell maxSplExtern{5e-4f, 5, 5}, minSplExtern{1e-8f, 63, 47};
    DoaCell maxSplView{2e-3f, 1, 2}, minSplView{3e-7f, 3, 4};
    DoaCell maxSplExternView{4e-4f, 5, 6}, minSplExternView{5e-8f, 7, 8};
    QByteArray firstPointInRadius = "false";
    float median = 3.5e-6f;
    float distance = 2.5f;
    std::vector<DoaPeak> peaks;
    std::vector<DoaPeak> secondPeaks; // written as a second "**peaks" line when not empty
    int peaksAnnounced = -1;          // the count on the peaks line; -1 writes the real count
    QByteArray powerSpecAnnounce;     // the number after "**PowerSpec:"; empty writes the real length
    QByteArray duplicateMedian;       // when set, a second "**median" line with this value
};

struct DoaFileSpec {
    QByteArray version = "0015";
    int resRows = 64;
    int resCols = 48;
    int imgRows = 480;
    int imgCols = 640;
    int fftLen = 1024;
    // Header values written instead of the sizes above (the blocks keep the real sizes).
    std::map<QByteArray, QByteArray> headerOverride;
    std::vector<DoaFrameSpec> frames;

    bool dropHeader = false;
    bool dropStructure = false;
    int blankLineAfterFrame = -1; // index of a frame followed by an empty line
    int missingEndOfFrame = -1;   // index of a frame written without its "--end--" line
    bool lfOnly = false;          // LF line ends instead of CR LF (text lines only)
    qint64 truncateAt = -1;       // cut the file at this byte
};

// A map of rows x cols: a background level plus the blobs.
std::vector<float> doaBlobMap(int rows, int cols, const std::vector<DoaBlob>& blobs, float background = 1e-5f);

// A frame with a blob map and a ramp spectrum at the file's sizes.
DoaFrameSpec doaFrame(const DoaFileSpec& file, const std::vector<DoaBlob>& blobs);

QByteArray makeDoaFile(const DoaFileSpec& spec);
bool writeDoaFile(const QString& path, const DoaFileSpec& spec);

} // namespace testsupport
