#pragma once

#include "utils/picture/qal_jpeg_huffman.h"
#include "utils/picture/qal_jpeg_markers.h"

#include <QtEndian>

#include <cstring>

namespace qalpic {

// The bits of a scan's coded data from `from` to `end` (a restart interval
// or the rest of the scan), stuffed bytes taken as one; past the end or a
// marker zero bits, as the decoder reads them, counted.
class QALJpegBits {
public:
    QALJpegBits(const uchar* b, qint64 from, qint64 end) : m_b(b), m_start(from), m_pos(from), m_end(end) {}

    // The symbol of the next code of `t`.
    int symbol(const QALJpegHuffman& t)
    {
        if (m_bits < 17)
            fill();
        int length = 0;
        const int symbol = code(t, m_acc, length);
        drop(length);
        return symbol;
    }
    // A block of a sequential scan: its DC difference, then its AC codes up
    // to its end, with their value bits.
    // The bits are held in registers: this is most of a walk's time.
    bool sequentialBlock(const QALJpegHuffman& dc, const QALJpegHuffman& ac)
    {
        quint64 acc = m_acc;
        int bits = m_bits;
        bool known = true;
        for (int k = 0; k < 64; ++k) {
            if (bits < 32) {
                m_acc = acc;
                m_bits = bits;
                fill();
                acc = m_acc;
                bits = m_bits;
            }
            int length = 0;
            const int rs = code(k == 0 ? dc : ac, acc, length);
            if (rs < 0) {
                known = false;
                break;
            }
            // A DC code is its value's bit count; an AC one a run of zeros
            // and that count, or the end of the block.
            const int value = k == 0 ? rs : rs & 15;
            acc <<= length + value;
            bits -= length + value;
            if (k == 0 || value)
                k += k == 0 ? 0 : rs >> 4;
            else if (rs == 0xF0)
                k += 15;
            else
                break;
        }
        m_acc = acc;
        m_bits = bits;
        return known;
    }
    // The next `count` bits (up to 16) as a number.
    int take(int count)
    {
        if (count == 0)
            return 0;
        if (m_bits < count)
            fill();
        const int value = int(m_acc >> (64 - count));
        drop(count);
        return value;
    }
    void skip(int count)
    {
        if (m_bits < count)
            fill();
        drop(count);
    }
    // Whether bits past the data were taken.
    bool overran() const { return m_padded > m_bits; }
    // Where the data read ends: after the byte of the last bit taken.
    qint64 end() const
    {
        qint64 pos = m_pos;
        for (int unread = (m_bits - m_padded) / 8; unread > 0 && pos > m_start; --unread) {
            if (pos - 2 >= m_start && m_b[pos - 1] == 0x00 && m_b[pos - 2] == 0xFF) {
                pos -= 2;
                while (pos > m_start && m_b[pos - 1] == 0xFF)
                    --pos;
            } else {
                --pos;
            }
        }
        return pos;
    }

private:
    // The symbol of the code at the top of `acc` and its length (at least
    // 17 bits in hand). Bits that are no code of `t` the decoder reads as
    // a zero symbol of 17 bits, and so does the walk: damaged data hides no
    // padding from it.
    static int code(const QALJpegHuffman& t, quint64 acc, int& length)
    {
        if (const int e = t.fast[size_t(acc >> (64 - QALJpegHuffman::fastBits))]) {
            length = e >> 8;
            return e & 0xFF;
        }
        const auto code16 = qint32(acc >> 48);
        for (length = QALJpegHuffman::fastBits + 1; length <= 16; ++length) {
            const qint32 code = code16 >> (16 - length);
            if (code <= t.maxCode[size_t(length)])
                return t.symbols[size_t(t.offset[size_t(length)] + code)];
        }
        length = 17;
        return 0;
    }
    void drop(int count)
    {
        m_acc <<= count;
        m_bits -= count;
    }
    // At least 57 bits in hand: eight bytes at once where none is 0xFF.
    void fill()
    {
        constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (m_bits <= 56) {
            if (!m_atMarker && m_end - m_pos >= 8) {
                quint64 word;
                std::memcpy(&word, m_b + m_pos, 8);
                word = qFromBigEndian(word);
                const quint64 inverse = ~word;
                if (((inverse - ones) & ~inverse & highs) == 0) {
                    const int bytes = (64 - m_bits) / 8;
                    m_acc |= (word >> (64 - 8 * bytes)) << (64 - 8 * bytes - m_bits);
                    m_pos += bytes;
                    m_bits += 8 * bytes;
                    continue;
                }
            }
            quint64 byte = 0;
            // A stuffed 0xFF may have fill bytes before its zero, as the
            // decoder reads it; past a marker, zeros without a look.
            const qint64 stuffed =
                !m_atMarker && m_pos < m_end && m_b[m_pos] == 0xFF ? QALJpegMarkers::pastFill(m_b, m_pos + 1, m_end) : m_end;
            if (!m_atMarker && m_pos < m_end && m_b[m_pos] != 0xFF) {
                byte = m_b[m_pos++];
            } else if (stuffed < m_end && m_b[stuffed] == 0x00) {
                byte = 0xFF;
                m_pos = stuffed + 1;
            } else {
                m_atMarker = true;
                m_padded += 8;
            }
            m_acc |= byte << (56 - m_bits);
            m_bits += 8;
        }
    }

    const uchar* m_b;
    qint64 m_start, m_pos, m_end;
    quint64 m_acc = 0; // the bits in hand, first at the top
    int m_bits = 0;
    int m_padded = 0; // of those, zero bits past the data
    bool m_atMarker = false;
};

} // namespace qalpic
