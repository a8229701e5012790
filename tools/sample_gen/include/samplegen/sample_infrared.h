#pragma once

// Infrared measurements: second-generation records made with the infrared
// module, in both layouts of its temperature file.

#include "samplegen/sample_gen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace samplegen {

enum class InfraredLayout {
    fullFrame,  // every pixel's temperature, frames of (W x H + 10) values
    headerOnly, // per frame only the extremes, 7 values; pixels from the picture
};

struct InfraredSpec {
    int width = 384;  // W, columns
    int height = 288; // H, rows
    InfraredLayout layout = InfraredLayout::fullFrame;
    int frames = 1; // a video has one frame per second, plus one
    // The hottest and the coldest pixel of frame 0 (column, row, degrees).
    // Frame p is p degrees warmer everywhere.
    int maxCol = 200, maxRow = 100;
    double tMax = 55.5;
    int minCol = 40, minRow = 240;
    double tMin = 18.2;
    bool withMarks = false; // ir_list_data.json with a spot, an area and a table row
};

// Degrees of the full-frame layout's pixel (row, col) in frame `frame`, as
// stored (to a tenth of a degree).
double infraredPixelTemperature(const InfraredSpec& spec, int frame, int row, int col);
// Brightness the picture gives the pixel (row, col): 255 on the hottest patch,
// 0 on the coldest, 128 elsewhere. Patches are 16 x 16 and aligned, so JPEG
// keeps them flat.
int infraredPictureLevel(const InfraredSpec& spec, int row, int col);

// "ir_temperature_data": big-endian 16-bit tenths; header positions are stored
// x 10 like the temperatures, as the reader divides every value by 10.
QByteArray infraredTemperatureData(const InfraredSpec& spec);
// The infrared photo "F_ir.jpg" (W x H).
QByteArray infraredPicture(const InfraredSpec& spec);
// "ir_list_data.json" as the application writes it.
QByteArray infraredListJson();

// The members of an infrared record.
Members infraredMembers(const SecondGenerationSpec& record, const InfraredSpec& ir);
QString writeInfrared(const QString& outDir, const SecondGenerationSpec& record, const InfraredSpec& ir);

// Photo and video records in both layouts; the archives written.
QStringList generateInfraredSet(const QString& outDir);

} // namespace samplegen
