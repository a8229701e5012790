// Writes the generic discharge-type models "SVM1.txt" and "SVM2.txt".
//
// No labelled measurements are available, so the models are built from
// synthetic partial-discharge audio (prpd_audio.h: noise plus ultrasonic
// pulses locked to the grid phase) run through the library's own analyser,
// so the features are those that the analyser computes at run time, from
// the frames that actually reach the classifier.
//
// Model 2 (suspension +1 against along-surface -1) decides; model 1 (corona +1
// against two-cluster frames -1) is read and kept by the library but not
// used. The features are not scaled before the kernel, so each model keeps
// 48 training frames of each class as support vectors, weights +1/48 and
// -1/48, rho 0 and gamma 0.5 (a kernel about one kurtosis unit wide): a frame
// takes the class whose training frames lie nearer (a kernel density vote).
//
// The generator checks model 2 on fresh audio, 50 Hz grid: it fails if the
// prototype of either class is classified wrongly in most of its frames or
// fewer than 90 % of the fresh frames of either class are right. Model 1 and
// the 60 Hz grid are only reported.
//
// usage: prpd_models <output folder>
//        prpd_models --compare <folder of the shipped files>

#include "prpd/qalprpdclassifier.h"
#include "prpd/qalprpdprocess.h"
#include "prpd/qalprpdprocessprobe.h"
#include "prpd/qalsvmmodel.h"
#include "prpd_audio.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using prpdsynth::Kind;
using prpdsynth::Random;
using Features = QALPrpdClassifier::Features;

constexpr int kSupportVectorsPerClass = 48;
constexpr double kGamma = 0.5;

// Runs one second of audio through the analyser the way the application
// does (reset, mode, blocks of 1024, an update after each) and returns the
// features of every frame that counts as `category`.
std::vector<Features> framesOf(QALPrpdProcess& analyser, const std::vector<float>& audio, int gridHz,
                               int category)
{
    std::vector<Features> out;
    analyser.resetResult();
    analyser.setPddMode(gridHz == 60 ? PddMode60Hz : PddMode50Hz);
    std::vector<float> block(1024);
    for (size_t at = 0; at + block.size() <= audio.size(); at += block.size()) {
        block.assign(audio.begin() + static_cast<long>(at), audio.begin() + static_cast<long>(at + block.size()));
        analyser.FeedAudio(block.data(), static_cast<int>(block.size()));
        if (analyser.updatePdd() && QALPrpdProcessProbe::lastCategory(analyser) == category)
            out.push_back(QALPrpdClassifier::features(QALPrpdProcessProbe::frame(analyser)));
    }
    return out;
}

int categoryOf(Kind kind)
{
    return kind == Kind::Corona ? QALPrpdProcessProbe::Corona : QALPrpdProcessProbe::Classified;
}

// `count` frames from windows of random patterns of the kinds in turn; a few
// frames of each window, so that many patterns take part.
std::vector<Features> collect(QALPrpdProcess& analyser, const std::vector<Kind>& kinds, int count, int gridHz,
                              Random& rnd, int perWindow)
{
    std::vector<Features> out;
    for (size_t w = 0; static_cast<int>(out.size()) < count && w < 1000; ++w) {
        const Kind kind = kinds[w % kinds.size()];
        const auto audio = prpdsynth::audio(prpdsynth::randomPattern(kind, rnd), 1.0, gridHz, rnd);
        const auto frames = framesOf(analyser, audio, gridHz, categoryOf(kind));
        const size_t step = std::max<size_t>(1, frames.size() / static_cast<size_t>(perWindow));
        for (size_t i = 0; i < frames.size() && static_cast<int>(out.size()) < count; i += step)
            out.push_back(frames[i]);
    }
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

// Share of fresh frames that the model puts on the right side, per kind.
bool check(const char* name, const std::string& text, const std::vector<std::pair<Kind, bool>>& kinds, int gridHz,
           QALPrpdProcess& analyser, Random& rnd, bool strict)
{
    QALSvmModel model;
    if (!model.parse(text, 4))
        return false;
    bool ok = true;
    for (const auto& [kind, positive] : kinds) {
        auto rightShare = [&model, positive = positive](const std::vector<Features>& frames) {
            int right = 0;
            for (const Features& x : frames)
                right += (model.decision(x.data()) > 0) == positive;
            return frames.empty() ? 0.0 : static_cast<double>(right) / static_cast<double>(frames.size());
        };
        const auto proto = framesOf(analyser, prpdsynth::audio(prpdsynth::prototype(kind), 1.0, gridHz, rnd),
                                    gridHz, categoryOf(kind));
        const double protoShare = rightShare(proto);
        const double freshShare = rightShare(collect(analyser, {kind}, 400, gridHz, rnd, 34));
        std::fprintf(stderr, "%s, %d Hz, kind %d: prototype %.0f %% right, fresh frames %.1f %% right\n", name,
                     gridHz, static_cast<int>(kind), 100 * protoShare, 100 * freshShare);
        if (strict && (protoShare <= 0.5 || freshShare < 0.9))
            ok = false;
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

    // No models in the analyser: its own classification plays no part here.
    QALPrpdProcess analyser(nullptr);
    Random train(20240313u);
    const auto suspension = collect(analyser, {Kind::Suspension}, kSupportVectorsPerClass, 50, train, 4);
    const auto alongSurface = collect(analyser, {Kind::AlongSurface}, kSupportVectorsPerClass, 50, train, 4);
    const auto corona = collect(analyser, {Kind::Corona}, kSupportVectorsPerClass, 50, train, 4);
    const auto twoClusters =
        collect(analyser, {Kind::Suspension, Kind::AlongSurface}, kSupportVectorsPerClass, 50, train, 4);
    const std::string model1 = formatModel(corona, twoClusters);
    const std::string model2 = formatModel(suspension, alongSurface);

    Random fresh(7u);
    const bool ok = check("SVM2", model2, {{Kind::Suspension, true}, {Kind::AlongSurface, false}}, 50, analyser,
                          fresh, true);
    check("SVM2", model2, {{Kind::Suspension, true}, {Kind::AlongSurface, false}}, 60, analyser, fresh, false);
    check("SVM1", model1, {{Kind::Corona, true}, {Kind::Suspension, false}, {Kind::AlongSurface, false}}, 50,
          analyser, fresh, false);
    if (!ok || suspension.size() < kSupportVectorsPerClass || alongSurface.size() < kSupportVectorsPerClass) {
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
