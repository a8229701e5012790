#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qalpic {

// The stream a decoder reads: pieces of the input, referred to where they
// stand, and the few bytes written here (segments made anew, the end). The
// input is never copied: a picture of hundreds of megabytes costs its own
// bytes once.
class QALPictureStream {
public:
    explicit QALPictureStream(const QByteArray& input) : m_input(input) {}

    // The input's bytes from `from` to `to`.
    void refer(qint64 from, qint64 to)
    {
        if (to <= from)
            return;
        if (!m_pieces.empty() && !m_pieces.back().made && m_pieces.back().from + m_pieces.back().size == from) {
            m_pieces.back().size += to - from;
        } else {
            m_pieces.push_back({m_size, from, to - from, false});
        }
        m_size += to - from;
    }
    // Bytes written here, as a piece of their own.
    void add(const QByteArray& bytes)
    {
        m_pieces.push_back({m_size, m_made.size(), bytes.size(), true});
        m_made += bytes;
        m_size += bytes.size();
    }
    // Bytes written here, before the piece at `index`; once a stream, as
    // the pieces after it move.
    void insert(int index, const QByteArray& bytes)
    {
        m_pieces.insert(m_pieces.begin() + index, Piece{0, m_made.size(), bytes.size(), true});
        m_made += bytes;
        m_size += bytes.size();
        qint64 start = 0;
        for (Piece& piece : m_pieces) {
            piece.start = start;
            start += piece.size;
        }
    }
    int pieces() const { return int(m_pieces.size()); }
    void clear()
    {
        m_made.clear();
        m_pieces.clear();
        m_size = 0;
    }
    qint64 size() const { return m_size; }

    // Up to `max` bytes from `at` into `to`; the count copied.
    qint64 read(qint64 at, char* to, qint64 max) const
    {
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), at,
                                      [](qint64 offset, const Piece& p) { return offset < p.start; });
        if (piece == m_pieces.begin())
            return 0;
        --piece;
        qint64 copied = 0;
        for (; piece != m_pieces.end() && copied < max; ++piece) {
            const qint64 skip = at + copied - piece->start;
            const qint64 count = qMin(max - copied, piece->size - skip);
            if (count <= 0)
                continue;
            const char* from = (piece->made ? m_made.constData() : m_input.constData()) + piece->from + skip;
            std::memcpy(to + copied, from, size_t(count));
            copied += count;
        }
        return copied;
    }

private:
    struct Piece {
        qint64 start; // in the stream
        qint64 from;  // in the input, or in the bytes made here
        qint64 size;
        bool made;
    };
    const QByteArray& m_input;
    QByteArray m_made;
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
};

// A stream as the device the image readers take.
class QALPictureStreamDevice : public QIODevice {
public:
    explicit QALPictureStreamDevice(const QALPictureStream& stream) : m_stream(stream) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_stream.size(); }

protected:
    // Unbuffered, as opened: pos() is where the read starts.
    qint64 readData(char* data, qint64 max) override { return m_stream.read(pos(), data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QALPictureStream& m_stream;
};

} // namespace qalpic
