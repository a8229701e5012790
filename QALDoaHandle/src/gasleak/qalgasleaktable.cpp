/*
 * Reads the text leak table and answers rate lookups by integer keys. load reads the file and
 * passes its bytes to parse, which collects valid records, sorts them and groups them into one row
 * per distance. lookup then searches rows and levels by bisection, so both must stay sorted and
 * without duplicates.
 */
#include "gasleak/qalgasleaktable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

namespace {

struct Record
{
    int distanceKey;
    int levelKey;
    float rate;
};

// A field that is not a number reads as 0, as the table format says.
float fieldValue(std::string_view field)
{
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // std::from_chars accepts a minus sign but no leading plus.
    if (first != last && *first == '+')
        ++first;
    float v = 0.0f;
    const auto res = std::from_chars(first, last, v);
    // Infinity makes parse drop the record, where 0 would have stored a false value.
    if (res.ec == std::errc::result_out_of_range)
        return std::numeric_limits<float>::infinity();
    // The whole field must be a number, so "12abc" reads as 0 and not 12.
    if (res.ec != std::errc() || res.ptr != last)
        return 0.0f;
    return v;
}

} // namespace

bool QALGasleakTable::key(float value, int& key)
{
    // Truncates and does not round: 1.25 gives key 12. The range test below must precede the cast,
    // which is undefined for values an int cannot hold.
    const float scaled = value * 10.0f;
    // Keys outside the int range cannot be looked up; such records are dropped.
    if (!std::isfinite(scaled) || scaled <= -2147483648.0f || scaled >= 2147483648.0f)
        return false;
    key = static_cast<int>(scaled);
    return true;
}

QALGasleakTable QALGasleakTable::parse(std::string_view bytes)
{
    // Text after the first NUL byte is ignored.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);

    std::vector<Record> records;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        // With "\r\n" line ends the next pass sees an empty line, which has no fields and is
        // skipped.
        pos = end + 1;

        std::string_view fields[3];
        int count = 0;
        size_t i = 0;
        // Stops at a fourth field, which is counted but not stored; that is enough to reject the
        // line.
        while (i < line.size() && count <= 3) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (i >= line.size())
                break;
            size_t j = i;
            while (j < line.size() && line[j] != ' ')
                ++j;
            if (count < 3)
                fields[count] = line.substr(i, j - i);
            ++count;
            i = j;
        }
        if (count != 3)
            continue;

        const float level = fieldValue(fields[0]);
        const float distance = fieldValue(fields[1]);
        const float rate = fieldValue(fields[2]);
        Record r{};
        if (!std::isfinite(rate) || !key(distance, r.distanceKey) || !key(level, r.levelKey))
            continue;
        r.rate = rate;
        records.push_back(r);
    }

    // The sort must be stable: records with equal keys keep their file order, so the loop below
    // keeps the earliest and drops those after it.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.distanceKey != b.distanceKey ? a.distanceKey < b.distanceKey : a.levelKey < b.levelKey;
    });

    QALGasleakTable table;
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        if (k > 0 && records[k - 1].distanceKey == r.distanceKey && records[k - 1].levelKey == r.levelKey)
            continue; // a later line with the same keys
        // A row is created only when a level follows at once, so no row is empty; lookup relies on
        // this when it calls front and back.
        if (table.m_rows.empty() || table.m_rows.back().distanceKey != r.distanceKey)
            table.m_rows.push_back(Row{r.distanceKey, {}});
        table.m_rows.back().levels.emplace_back(r.levelKey, r.rate);
        ++table.m_size;
    }
    return table;
}

QALGasleakTable QALGasleakTable::load(const std::string& path, bool* ok)
{
    if (ok)
        *ok = false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which would otherwise become a huge allocation.
    if (size < 0 || size > kMaxFileBytes)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.bad())
        return {};
    // The file may have shrunk since it was measured. Such a short read sets eof and fail but not
    // bad, and just the bytes received are kept.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (ok)
        *ok = true;
    return parse(bytes);
}

const QALGasleakTable::Row* QALGasleakTable::findRow(int key) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row& row, int k) { return row.distanceKey < k; });
    return it != m_rows.end() && it->distanceKey == key ? &*it : nullptr;
}

// Limits keys only at the ends and does not fill gaps. With rows 10, 20 and 30, key 45 uses row
// 30, but key 15 is a miss. dKey may already be changed when the level then misses.
bool QALGasleakTable::lookup(int& dKey, int& lKey, float& rate) const
{
    if (m_rows.empty())
        return false;
    const Row* row = findRow(dKey);
    if (!row) {
        if (dKey > m_rows.back().distanceKey)
            dKey = m_rows.back().distanceKey;
        else if (dKey < m_rows.front().distanceKey)
            dKey = m_rows.front().distanceKey;
        row = findRow(dKey);
        if (!row)
            return false;
    }
    const auto& levels = row->levels;
    auto byKey = [](const std::pair<int, float>& e, int k) { return e.first < k; };
    auto it = std::lower_bound(levels.begin(), levels.end(), lKey, byKey);
    if (it == levels.end() || it->first != lKey) {
        if (lKey > levels.back().first)
            lKey = levels.back().first;
        else if (lKey < levels.front().first)
            lKey = levels.front().first;
        // Searches again with the limited key; a key that lies in a gap is unchanged and fails
        // here.
        it = std::lower_bound(levels.begin(), levels.end(), lKey, byKey);
        if (it == levels.end() || it->first != lKey)
            return false;
    }
    rate = it->second;
    return true;
}
