#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Reads one HTTP/1.1 answer as its bytes arrive: the head, then a body that
// its length, its chunks or the end of the connection delimits. Each step
// costs only the bytes it consumes, and what it holds unparsed is bounded (a
// head, a chunk-size line, a trailer), so an endless or malformed answer is
// refused instead of being buffered or scanned again and again. Interim
// answers (1xx) before the final one are read past.
class APP_EXPORT QALHttpResponseParser {
public:
    struct Limits {
        int maxHeadBytes = 64 * 1024;
        int maxHeaderLines = 100;
        int maxChunkLineBytes = 1024;
        int maxTrailerBytes = 8 * 1024;
    };
    enum class State { head, body, done, failed };

    QALHttpResponseParser() = default;
    explicit QALHttpResponseParser(const Limits& limits) : m_limits(limits) {}

    // Parses `size` more bytes and appends the body bytes among them to
    // `body`. Bytes after the end of the answer are ignored.
    void feed(const char* data, int size, QByteArray& body);
    // The peer closed the connection cleanly. True when that ends the answer
    // (a body that neither a length nor chunks delimit); otherwise the answer
    // was cut off and the parser fails.
    bool closed();

    State state() const;
    bool headParsed() const { return m_headParsed; }
    const QString& error() const { return m_error; }

    int status() const { return m_status; }
    const QByteArray& reasonPhrase() const { return m_reason; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The announced body length; -1 without one (always for chunks).
    qint64 contentLength() const { return m_length; }
    bool isChunked() const { return m_chunked; }
    qint64 bodyBytes() const { return m_received; }
    // Bytes received but not parsed yet.
    int buffered() const { return m_buffer.size(); }

private:
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailer, done, failed };

    // One step from `pos`; false when it needs more bytes or the answer ended.
    bool step(int& pos, QByteArray& body);
    bool parseHead(const QByteArray& head);
    // Position of the CRLF that ends the line at `pos`, searched no further
    // than `limit` bytes; -1 when not there.
    int lineEnd(int pos, int limit) const;
    bool fail(const QString& why);

    Limits m_limits;
    Stage m_stage = Stage::head;
    QByteArray m_buffer; // received, not parsed
    int m_headScanned = 0;  // of the head being read
    int m_interimHeadBytes = 0;
    bool m_headParsed = false;
    QString m_error;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_length = -1;
    bool m_chunked = false;
    qint64 m_received = 0;
    qint64 m_chunkLeft = 0;
    int m_trailerBytes = 0;
};
