// The gas-leak table, then a few look-ups inside and outside its keys.
#include "gasleak/qalgasleaktable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QALGasleakTable table = QALGasleakTable::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const int probes[][2] = {{0, 0}, {10, 300}, {-5, 1000}, {1000000, -1000000}};
    for (const auto& p : probes) {
        int distanceKey = p[0];
        int levelKey = p[1];
        float rate = 0.0f;
        (void)table.lookup(distanceKey, levelKey, rate);
    }
    return 0;
}
