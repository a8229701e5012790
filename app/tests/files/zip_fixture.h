#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Writes ZIP fixtures with libzip itself, so that names and attributes that
// no well-behaved packer produces can be tried.
struct ZipEntry {
    QString name;
    QByteArray data;
    unsigned unixMode = 0; // with the file type bits; 0 leaves the default
    bool deflate = false;
};

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);

struct ZipListing {
    QString name;
    int method = -1;
    QByteArray data;
};
// Every entry in archive order; empty when the archive cannot be opened.
std::vector<ZipListing> readZip(const QString& path);
