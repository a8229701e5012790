#pragma once

// Reader of one .doa energy-map result file. The file is read on a worker
// thread of the reader's own into frames whose values live in memory-mapped
// scratch files in the cache folder (or in the mappings an earlier reader
// left, see QALMemoryMap); completion is the only hand-over, and the frames
// stay the reader's until it is destroyed. Also holds a writer of the same
// format.

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <QByteArray>
#include <QString>

class QALDoaResultSerializePrivate;

class QALDOAHANDLE_EXPORT QALDoaResultSerialize {
public:
    // Files above this size are refused (read as empty).
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    // An empty cacheDir means "./cache/"; the folder is created when missing.
    explicit QALDoaResultSerialize(const QString& cacheDir);
    // Tells a running worker to stop, waits for it, then frees every frame and scratch file.
    ~QALDoaResultSerialize();
    QALDoaResultSerialize(const QALDoaResultSerialize&) = delete;
    QALDoaResultSerialize& operator=(const QALDoaResultSerialize&) = delete;

    // Starts reading on a worker thread and returns at once; once per reader.
    void openResultFile(const QString& path);

    // True once the worker has finished, whatever became of the file. The
    // getters below answer with the file's values only from then on.
    bool IsOpenFileComplete() const;
    int getResultFrame() const;
    int getResRows() const;
    int getResCols() const;
    int getImgRows() const;
    int getImgCols() const;
    int getFFTLen() const;
    QString getFileVersion() const;
    // Null when index < 0 or index >= the frame count.
    EngMapResult* getResultFromIndex(int index) const;

    // The reading steps over data from the read position: one text line, one
    // raw block of n bytes, the header block, the structure block, one frame
    // (false when the next line does not start one).
    QByteArray getLine(const QByteArray& data);
    QByteArray getLine(const QByteArray& data, int n);
    void unpackVersion(const QByteArray& data);
    void unpackHeader(const QByteArray& data);
    bool unpackResult(const QByteArray& data);

    // Frame containers whose values come from the scratch store.
    mat2d_fp32* my_create_mat2d_fp32(int rows, int cols);
    vec_fp32* my_create_vec_fp32(int n);
    void my_destroy_mat2d_fp32(mat2d_fp32* m);
    void my_destroy_vec_fp32(vec_fp32* v);

    // The writer: a file with the header and structure blocks, then one frame per Save.
    void startSave(const QString& path, int resRows, int resCols, int imgRows, int imgCols, int fftLen);
    void Save(EngMapResult* frame);

private:
    friend void qalSetDoaReadWindow(QALDoaResultSerialize& reader, qint64 bytes);
    QALDoaResultSerializePrivate* d;
};
