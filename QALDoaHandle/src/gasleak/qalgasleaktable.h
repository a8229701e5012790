#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The gas-leak table: leak rates by distance key (metres x 10, truncated) and
// level key (dB x 10, truncated). Text lines "level distance rate"; other
// lines are skipped, and the first record of a key pair wins.
class QALGasleakTable
{
public:
    // Larger files are refused rather than read whole into memory.
    static constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;

    static QALGasleakTable parse(std::string_view bytes);
    // Reads the file; `ok` tells whether it could be opened and read.
    static QALGasleakTable load(const std::string& path, bool* ok = nullptr);

    // trunc(value x 10) in single precision; false when that is not an int.
    static bool key(float value, int& key);

    size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The rate for the pair. A distance key the table lacks is limited to
    // the table's smallest or largest distance key when outside them, and a
    // level key the row lacks likewise to the row's smallest or largest level
    // key. The keys actually used are written back. False on a miss.
    bool lookup(int& distanceKey, int& levelKey, float& rate) const;

private:
    struct Row
    {
        int distanceKey = 0;
        std::vector<std::pair<int, float>> levels; // sorted by level key
    };
    const Row* findRow(int distanceKey) const;

    std::vector<Row> m_rows; // sorted by distance key
    size_t m_size = 0;
};
