#pragma once

#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "testsupport/temp_dir.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A first-generation export folder with one measurement folder "M1" (an
// image measurement unless a video is written), for one test.
class V0Folder {
public:
    V0Folder();

    QString root() const { return m_root.path(); }
    QString dir() const { return m_dir; }
    QString path(const QString& relative) const { return m_dir + QLatin1Char('/') + relative; }

    // Writes a file of the measurement folder (parents created).
    void write(const QString& relative, const QByteArray& bytes) const;
    void writeText(const QString& relative, const QString& text) const { write(relative, text.toUtf8()); }
    void writeGbk(const QString& relative, const QString& text) const;
    // "info.dat" from lines joined with CRLF.
    void infoDat(const QStringList& lines) const;
    void removeUsrInfo() const;

    // A record made as the importer makes it.
    std::unique_ptr<QALDataImageV0> record() const;
    // record() and loadInfo(); null when the load failed.
    std::unique_ptr<QALDataImageV0> load(QString* error = nullptr) const;

    // A base-scene info.dat: header with N = 2, one key line, two points.
    static QStringList baseInfoDat();
    // The gas example of the fixture notes: N = 8, two 11-column points.
    static QStringList gasInfoDat();

private:
    testsupport::TempDir m_root;
    QString m_dir;
};
