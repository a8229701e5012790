// Writes the generic gas-leak table "leak_test_res_240313_2.txt".
//
// Format: one record per line, "level distance rate", separated by single
// spaces, level in dB and distance in m with one decimal, no header line. The
// level is the sound power that the estimator looks up, i.e. the measured
// level corrected for distance: S = 10 lg(4 pi d^2) + L.
//
// The grid is complete: every 0.1 m from 1.0 m to 30.0 m and every 0.1 dB
// from 30.0 dB to 165.0 dB, whole numbers at both ends, so that no lookup
// inside the range misses and the estimator clamps to the ends outside it.
//
// The rate (mL/s, before the distance coefficient of the leak kind) follows
// one monotone relation of the sound power alone, the same in every distance
// row, because the distance is already in S:
//
//     rate = 10 * 10^((S - 60) / 20)
//
// i.e. 10 mL/s at 60 dB, ten times more for every further 20 dB. It is a
// generic placeholder; a calibrated table in the same format replaces it.
//
// usage: leak_table <output file>
//        leak_table --compare <shipped file>   (exit 1 when they differ)

#include "gasleak/qalgasleaktable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kMinDistanceKey = 10;  // 1.0 m
constexpr int kMaxDistanceKey = 300; // 30.0 m
constexpr int kMinLevelKey = 300;    // 30.0 dB
constexpr int kMaxLevelKey = 1650;   // 165.0 dB

double rateFor(double soundPower)
{
    return 10.0 * std::pow(10.0, (soundPower - 60.0) / 20.0);
}

std::string generate()
{
    std::string out;
    out.reserve(8u << 20);
    char line[64];
    for (int d = kMinDistanceKey; d <= kMaxDistanceKey; ++d) {
        for (int l = kMinLevelKey; l <= kMaxLevelKey; ++l) {
            const int n = std::snprintf(line, sizeof line, "%d.%d %d.%d %.6g\n", l / 10, l % 10, d / 10, d % 10,
                                        rateFor(l / 10.0));
            out.append(line, static_cast<size_t>(n));
        }
    }
    return out;
}

// The library must read every record back under its own keys.
bool gridIsComplete(const std::string& text)
{
    const auto table = QALGasleakTable::parse(text);
    const size_t expected = static_cast<size_t>(kMaxDistanceKey - kMinDistanceKey + 1)
        * static_cast<size_t>(kMaxLevelKey - kMinLevelKey + 1);
    if (table.size() != expected)
        return false;
    for (int d = kMinDistanceKey; d <= kMaxDistanceKey; ++d) {
        for (int l = kMinLevelKey; l <= kMaxLevelKey; ++l) {
            int dk = d, lk = l;
            float rate = 0;
            if (!table.lookup(dk, lk, rate) || dk != d || lk != l)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool compare = argc == 3 && std::string(argv[1]) == "--compare";
    if (argc != 2 && !compare) {
        std::fprintf(stderr, "usage: %s <output file> | --compare <shipped file>\n", argv[0]);
        return 2;
    }
    const std::string text = generate();
    if (!gridIsComplete(text)) {
        std::fprintf(stderr, "the generated grid does not read back complete\n");
        return 1;
    }
    if (compare) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (shipped != text) {
            std::fprintf(stderr, "%s differs from the generated table\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
