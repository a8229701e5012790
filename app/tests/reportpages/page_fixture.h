/*
 * Builds in-memory records and peaks for tests: a peak is stated in dB, placed on the grid, then
 * written into a record's observable list.
 */
#pragma once

#include "devices/imager/data/qal_data_image_v1.h"

#include <QString>

#include <cmath>
#include <memory>

// A record with no files behind it: enough for the views, which read only
// its observable fields.
inline std::unique_ptr<QALDataImageV1> bareRecord(const QString& name = QStringLiteral("F"),
                                                  QALDataFileType type = QALDataFileType::image)
{
    auto r = std::make_unique<QALDataImageV1>(name, QStringLiteral("/nonexistent/") + name + QStringLiteral(".qdat"),
                                              QStringLiteral("/nonexistent/") + name, type);
    r->showName.set(name);
    return r;
}

// Inverse of the level formula 20 * log10(p) + 131.5: 131.5 dB gives 1.0 and 91.5 dB gives 0.01.
inline float peakOfLevel(double db) { return float(std::pow(10.0, (db - 131.5) / 20.0)); }
inline fpoint2d peakAt(double db, int row = 32, int col = 24) { return fpoint2d{peakOfLevel(db), row, col}; }

inline void setPeaks(QALDataImageV1& r, const QList<fpoint2d>& peaks)
{
    r.doaPeaksList.update([&](QList<fpoint2d>& l) { l = peaks; });
}
