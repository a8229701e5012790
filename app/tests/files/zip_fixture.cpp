/*
 * Builds and lists small ZIP archives directly through libzip. writeZip adds the entries in the
 * given order, with raw names and optional Unix modes, and the file is produced only when the
 * archive is closed. readZip returns name, method and content for each entry, so tests can check
 * an archive without the code under test.
 */
#include "zip_fixture.h"

#include <QFile>

#include <zip.h>

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    std::vector<QByteArray> keep; // buffers must live until zip_close
    // Each entry pushes at most two buffers, its name and its data. Without this reserve, the
    // second push could reallocate and leave the name reference dangling.
    keep.reserve(entries.size() * 2);
    for (const ZipEntry& e : entries) {
        keep.push_back(e.name.toUtf8());
        const QByteArray& name = keep.back();
        zip_int64_t index = -1;
        if (e.name.endsWith('/')) {
            index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_RAW);
        } else {
            keep.push_back(e.data);
            zip_source_t* src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_RAW);
            if (index >= 0)
                zip_set_file_compression(za, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        }
        if (index < 0) {
            zip_discard(za);
            return false;
        }
        // ZIP keeps the Unix mode in the upper 16 bits of the external attributes, so a link's
        // 0xA1FF becomes 0xA1FF0000.
        if (e.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    }
    return zip_close(za) == 0;
}

std::vector<ZipListing> readZip(const QString& path)
{
    std::vector<ZipListing> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipListing item{QString::fromUtf8(st.name), int(st.comp_method), {}};
        if (zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0)) {
            item.data.resize(int(st.size));
            zip_fread(zf, item.data.data(), st.size);
            zip_fclose(zf);
        }
        out.push_back(item);
    }
    // The archive was only read, so it is released without writing anything.
    zip_discard(za);
    return out;
}
