#pragma once

#include <QtGlobal>

#include <array>

namespace qalpic {

// A Huffman table of a scan, as the walk below reads it: codes of up to 11
// bits by one look-up of their length and symbol, longer ones by the largest
// code of each length (canonical codes, as the decoder builds them).
struct QALJpegHuffman {
    static constexpr int fastBits = 11;
    std::array<quint16, 1 << fastBits> fast{}; // length << 8 | symbol; 0: longer, or no code
    std::array<qint32, 17> maxCode{};          // per length, -1: none of it
    std::array<qint32, 17> offset{};           // symbol index of a code, less the code
    std::array<uchar, 256> symbols{};
    int largest = 0;
    bool defined = false;

    // Reads one table of a DHT segment's body into its slot (DC 0-3, AC 4-7);
    // the bytes it took, or -1 when it cannot be read. A table the decoder
    // would refuse (a code past its length's room) is left undefined.
    static qint64 readTable(const uchar* p, qint64 size, std::array<QALJpegHuffman, 8>& tables);
    // The tables of the JPEG standard's examples into slots 0 and 1 of each
    // kind: the decoder takes them for a slot that no segment defines, as
    // motion JPEG frames expect.
    static void standardTables(std::array<QALJpegHuffman, 8>& tables);
};

} // namespace qalpic
