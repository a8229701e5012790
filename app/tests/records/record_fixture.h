#pragma once

#include "devices/imager/data/qal_data_image_v1.h"

#include "testsupport/temp_dir.h"

#include <QDir>
#include <QString>

#include <cmath>
#include <memory>

// A record over a folder holding the given info.json (and mark/mark.json
// when given), named like the folder.
struct RecordFolder {
    testsupport::TempDir dir;
    QString folder() const { return dir.file(QStringLiteral("F")); }

    std::unique_ptr<QALDataImageV1> record(const QByteArray& info, const QByteArray& mark = {},
                                          bool withTemperatures = false)
    {
        QDir().mkpath(folder());
        if (!info.isNull())
            testsupport::writeFile(folder() + QStringLiteral("/info.json"), info);
        if (!mark.isNull())
            testsupport::writeFile(folder() + QStringLiteral("/mark/mark.json"), mark);
        if (withTemperatures)
            testsupport::writeFile(folder() + QStringLiteral("/ir_temperature_data"), QByteArray(14, '\0'));
        return std::make_unique<QALDataImageV1>(QStringLiteral("F"), dir.file(QStringLiteral("F.qdat")), folder(),
                                                QALDataFileType::image);
    }
};

// A record loaded from its info.json (and mark.json), with the folder that
// holds it; `ok` is what loading answered.
struct Loaded {
    RecordFolder folder;
    std::unique_ptr<QALDataImageV1> r;
    bool ok = false;
};

inline std::unique_ptr<Loaded> loadInfo(const QByteArray& info, const QByteArray& mark = {}, bool temperatures = false)
{
    auto l = std::make_unique<Loaded>();
    l->r = l->folder.record(info, mark, temperatures);
    l->ok = l->r->loadInfo();
    return l;
}

// The linear peak value whose level is `db` dB SPL.
inline float peakOfLevel(double db) { return float(std::pow(10.0, (db - 131.5) / 20.0)); }

inline fpoint2d peakAt(double db, int row = 1, int col = 1) { return fpoint2d{peakOfLevel(db), row, col}; }
