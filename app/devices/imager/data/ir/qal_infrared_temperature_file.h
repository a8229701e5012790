#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The infrared module's temperature file "ir_temperature_data": frames without
// a file header, every value a signed 16-bit big-endian number of tenths of a
// degree. Two layouts exist. The full-frame one holds per frame a header of
// 10 values and then the W x H pixels row by row; the header-only one holds
// per frame the first 7 header values (value 1 and 2 the column and row of
// the maximum, 3 the maximum, 4 to 6 the same for the minimum).
//
// A frame is read into a temperature buffer of W x H + 10 floats: the header,
// then the pixel at row r, column c at index r x W + c + 10.
class APP_EXPORT QALInfraredTemperatureFile {
public:
    static constexpr int headerValues = 10;
    static constexpr int shortFrameValues = 7;
    static constexpr qint64 shortFrameBytes = shortFrameValues * 2;
    // Above this size a file whose size fits neither layout is full-frame.
    static constexpr qint64 layoutSizeThreshold = 100000;
    // Largest frame accepted (W x H), far beyond any sensor.
    static constexpr qint64 maxFramePixels = 4096LL * 4096LL;

    // True for a usable frame size (both sides positive, within the limit).
    static bool validFrameSize(int width, int height);
    // (W x H + 10) x 2; 0 for an unusable size.
    static qint64 fullFrameBytes(int width, int height);

    // Whether a file of `fileSize` bytes has the full-frame layout: a size that
    // is a whole number of frames of exactly one layout decides; otherwise the
    // size threshold does.
    static bool isFullFrameLayout(qint64 fileSize, int width, int height);
    static bool isFullFrameFile(const QString& path, int width, int height);

    // Degrees from the two stored bytes (high byte first).
    static float decode(unsigned char high, unsigned char low);

    // `count` bytes from `offset`. When the file ends before offset + count,
    // the last whole block of `count` bytes is read instead (so a frame past
    // the end gives the last frame). Nothing, with the reason in `error`, when
    // the file cannot be read or holds fewer than `count` bytes.
    static std::optional<QByteArray> readBytes(const QString& path, qint64 offset, qint64 count,
                                               QString* error = nullptr);

    // Frame `pos` of either layout as a new buffer of W x H + 10 floats; the
    // pixels of a header-only frame are 0. Nothing, with the reason in
    // `error`, when the file is missing, too short or the size unusable.
    static std::optional<std::vector<float>> readFullFrame(const QString& path, int width, int height, int pos,
                                                           QString* error = nullptr);
    static std::optional<std::vector<float>> readHeaderFrame(const QString& path, int width, int height, int pos,
                                                             QString* error = nullptr);
};
