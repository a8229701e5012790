// Writes the generic discharge-type models "SVM1.txt" and "SVM2.txt".
//
// No labelled measurements are available, so the models are built from
// synthetic PRPD frames whose features are computed by the library's own
// feature code (QALPrpdClassifier), the code that classifies at run time.
//
// A frame is the sum over three grid cycles of the decimated, rectified
// audio at each of 240 phase points, ten pages long; the features read the
// mean of the first three pages. The synthetic frames have a noise floor and
// discharge humps made of single pulses with phase jitter:
//   - suspension (floating) discharge: one or two pulses per half cycle at a
//     stable phase (jitter 0.5 to 2 points), equal in both half cycles;
//   - along-surface discharge: many pulses per half cycle spread widely over
//     the phase (jitter 10 to 25 points), of unequal size in the two halves;
//   - corona (model 1 only): pulses in one half cycle only.
//
// Model 2 (suspension +1 against along-surface -1) decides; model 1 (corona +1
// against two-hump frames -1) is read and kept by the library but not used.
// The features are not scaled before the kernel, and kurtosis spreads widely
// (about 0 to 6 for along-surface, 15 to 120 for suspension), so one mean per
// class would not do: each model keeps 48 training frames of each class as
// support vectors with weights +1/48 and -1/48, rho 0 and gamma 0.02 (a
// kernel a few kurtosis units wide), so a frame takes the class whose
// training frames lie nearer (a kernel density vote). The generator checks the
// models on the noise-free prototypes and on fresh frames, and fails if model
// 2 misclassifies a prototype or fewer than 95 % of the fresh frames of either
// class. Model 1 is only reported: these shape features tell one hump per
// cycle from two only roughly, and nothing decides with it.
//
// usage: prpd_models <output folder>
//        prpd_models --compare <folder of the shipped files>

#include "prpd/qalprpdclassifier.h"
#include "prpd/qalsvmmodel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCycle = 240;
constexpr int kFrameLength = 2400;
using Features = QALPrpdClassifier::Features;

enum class Kind { Suspension, AlongSurface, Corona };

// Uniform and normal numbers from mt19937 alone, so that the output does not
// depend on the standard library's distributions.
class Random
{
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    double uniform() { return (m_engine() >> 8) * (1.0 / 16777216.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    double normal()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }

private:
    std::mt19937 m_engine;
};

void addPulse(std::vector<float>& cycle, double phase, double amplitude)
{
    // A pulse covers two decimated points, split by its sub-point position.
    const double wrapped = std::fmod(phase + 10.0 * kCycle, static_cast<double>(kCycle));
    const int at = static_cast<int>(wrapped);
    const double frac = wrapped - at;
    cycle[static_cast<size_t>(at)] += static_cast<float>(amplitude * (1.0 - frac));
    cycle[static_cast<size_t>((at + 1) % kCycle)] += static_cast<float>(amplitude * frac);
}

// One frame; `clean` leaves out noise and jitter (the prototype).
std::vector<float> makeFrame(Kind kind, Random& rnd, bool clean)
{
    const double centre = clean ? 60.0 : rnd.uniform(30.0, 90.0);
    const double snr = clean ? 6.0 : rnd.uniform(4.0, 12.0);
    const double jitter = kind == Kind::Suspension ? (clean ? 1.0 : rnd.uniform(0.5, 2.0))
                                                   : (clean ? 18.0 : rnd.uniform(10.0, 25.0));
    const double secondScale = kind == Kind::Suspension ? (clean ? 1.0 : rnd.uniform(0.8, 1.0))
                                                        : (clean ? 0.7 : rnd.uniform(0.4, 1.0));
    const int pulses = kind == Kind::AlongSurface ? (clean ? 14 : static_cast<int>(rnd.uniform(8, 21)))
                                                  : (clean ? 1 : static_cast<int>(rnd.uniform(1, 3)));

    std::vector<float> frame(kFrameLength, 0.0f);
    for (int page = 0; page < 10; ++page) {
        std::vector<float> sum(kCycle, 0.0f);
        for (int c = 0; c < 3; ++c) {
            std::vector<float> cycle(kCycle, 0.0f);
            for (float& v : cycle)
                v = static_cast<float>(1.0 + (clean ? 0.0 : 0.1 * rnd.normal()));
            const int halves = kind == Kind::Corona ? 1 : 2;
            for (int h = 0; h < halves; ++h) {
                const double scale = h == 0 ? 1.0 : secondScale;
                for (int p = 0; p < pulses; ++p) {
                    const double offset = clean ? jitter * (p - (pulses - 1) / 2.0) / std::max(1, pulses / 2)
                                                : jitter * rnd.normal();
                    const double amplitude = snr * scale * (clean ? 1.0 : rnd.uniform(0.5, 1.0))
                        / (kind == Kind::AlongSurface ? 3.0 : 1.0);
                    addPulse(cycle, centre + h * kCycle / 2.0 + offset, amplitude);
                }
            }
            for (int k = 0; k < kCycle; ++k)
                sum[static_cast<size_t>(k)] += cycle[static_cast<size_t>(k)];
        }
        std::copy(sum.begin(), sum.end(), frame.begin() + page * kCycle);
    }
    return frame;
}

Features featuresOf(Kind kind, Random& rnd, bool clean = false)
{
    const auto frame = makeFrame(kind, rnd, clean);
    return QALPrpdClassifier::features(frame.data());
}

constexpr int kSupportVectorsPerClass = 48;
constexpr double kGamma = 0.02;

std::vector<Features> trainingFeatures(const std::vector<Kind>& kinds, Random& rnd)
{
    std::vector<Features> out;
    for (int i = 0; i < kSupportVectorsPerClass; ++i)
        out.push_back(featuresOf(kinds[static_cast<size_t>(i) % kinds.size()], rnd));
    return out;
}

std::string formatModel(const std::vector<Features>& positive, const std::vector<Features>& negative)
{
    char buf[256];
    std::string text;
    std::snprintf(buf, sizeof buf, "4 %zu %.9g 0\n", positive.size() + negative.size(), kGamma);
    text += buf;
    for (const auto* set : {&positive, &negative}) {
        const double alpha = (set == &positive ? 1.0 : -1.0) / static_cast<double>(set->size());
        for (size_t i = 0; i < set->size(); ++i) {
            std::snprintf(buf, sizeof buf, "%.9g\n", alpha);
            text += buf;
        }
    }
    for (const auto* set : {&positive, &negative}) {
        for (const Features& sv : *set) {
            std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g %.9g\n", sv[0], sv[1], sv[2], sv[3]);
            text += buf;
        }
    }
    return text;
}

// Share of fresh frames of each kind that the model puts on the right side.
bool check(const char* name, const std::string& text, const std::vector<Kind>& positive,
           const std::vector<Kind>& negative, Random& rnd, bool strict)
{
    QALSvmModel model;
    if (!model.parse(text, 4))
        return false;
    bool ok = true;
    for (const auto& [kinds, sign] : {std::pair{positive, 1}, std::pair{negative, -1}}) {
        for (Kind kind : kinds) {
            const Features proto = featuresOf(kind, rnd, true);
            if ((model.decision(proto.data()) > 0) != (sign > 0)) {
                std::fprintf(stderr, "%s: prototype %d misclassified\n", name, static_cast<int>(kind));
                ok = ok && !strict;
            }
            int right = 0;
            const int n = 400;
            for (int i = 0; i < n; ++i) {
                const Features x = featuresOf(kind, rnd);
                right += (model.decision(x.data()) > 0) == (sign > 0);
            }
            std::fprintf(stderr, "%s: kind %d, %d of %d fresh frames right\n", name, static_cast<int>(kind), right,
                         n);
            ok = ok && (!strict || right >= n * 95 / 100);
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const bool compare = argc == 3 && std::string(argv[1]) == "--compare";
    if (argc != 2 && !compare) {
        std::fprintf(stderr, "usage: %s <output folder> | --compare <folder>\n", argv[0]);
        return 2;
    }

    Random train(20240313u);
    const auto suspension = trainingFeatures({Kind::Suspension}, train);
    const auto alongSurface = trainingFeatures({Kind::AlongSurface}, train);
    const auto corona = trainingFeatures({Kind::Corona}, train);
    const auto twoHumps = trainingFeatures({Kind::Suspension, Kind::AlongSurface}, train);
    const std::string model1 = formatModel(corona, twoHumps);
    const std::string model2 = formatModel(suspension, alongSurface);

    Random fresh(7u);
    if (!check("SVM2", model2, {Kind::Suspension}, {Kind::AlongSurface}, fresh, true)
        || !check("SVM1", model1, {Kind::Corona}, {Kind::Suspension, Kind::AlongSurface}, fresh, false)) {
        std::fprintf(stderr, "the models do not separate the synthetic frames\n");
        return 1;
    }

    const std::string folder = argv[compare ? 2 : 1];
    for (const auto& [name, text] : {std::pair{"/SVM1.txt", model1}, std::pair{"/SVM2.txt", model2}}) {
        const std::string path = folder + name;
        if (compare) {
            std::ifstream in(path, std::ios::binary);
            const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (shipped != text) {
                std::fprintf(stderr, "%s differs from the generated model\n", path.c_str());
                return 1;
            }
        } else {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
