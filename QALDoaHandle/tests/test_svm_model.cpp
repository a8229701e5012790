/*
 * Checks how an SVM model is read from text and how PRPD frames are classified with it. The text
 * holds feature count, vector count, gamma and rho, then one coefficient for each vector, then the
 * vectors. A decision is the sum of coefficient times RBF value, less rho. The classifier reduces
 * a frame to four features of its mean cycle and decides with models loaded from a directory, so
 * tests write a model file, load it and then classify.
 */
#include "prpd/qalprpdclassifier.h"
#include "prpd/qalsvmmodel.h"

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One text with the expected outcome. A refused text must leave the model with both counts at 0.
struct ParseCase
{
    const char* name;
    const char* text;
    bool accepted;
    int features;
    int vectors;
};

TEST(SvmModel, ParsesCountsAndRefusesHostileHeaders)
{
    // Numbers are read until the first token that is none, and values not reached stay at zero. So
    // a header cut short or an empty text is accepted, while a count out of range or a value that
    // is not finite refuses the whole text. A count of 1024 without any data gives 1024 zero
    // vectors.
    const ParseCase cases[] = {
        {"plain", "4 1 0.5 0\n1\n0.1 0.2 0.3 0.4\n", true, 4, 1},
        {"counts as reals", "4.0 1.0 0.5 0 1 0 0 0 0", true, 4, 1},
        {"counts truncated", "4.9 2.7 0.5 0 1 1 0 0 0 0 0 0 0 0", true, 4, 2},
        {"exponent notation", "4e0 1 5e-1 0 1e0 0 0 0 0", true, 4, 1},
        {"empty model", "4 0 0.5 0", true, 4, 0},
        {"negative count", "4 -1 0.5 0 1", false, 0, 0},
        {"count above limit", "4 5000 0.5 0 1", false, 0, 0},
        {"count at limit", "4 1024 0.5 0", true, 4, 1024},
        {"feature count not 4", "7 1 0.5 0 1 0 0 0 0 0 0 0", false, 0, 0},
        {"gamma not finite", "4 1 nan 0 1 0 0 0 0", false, 0, 0},
        {"rho overflows", "4 1 0.5 1e99 1 0 0 0 0", false, 0, 0},
        {"weight infinite", "4 1 0.5 0 inf 0 0 0 0", false, 0, 0},
        {"huge count", "4 1e30 0.5 0", false, 0, 0},
        {"text in the header", "4 abc 0.5 0", true, 4, 0},
        {"empty file", "", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QALSvmModel m;
        EXPECT_EQ(m.parse(c.text, 4), c.accepted);
        EXPECT_EQ(m.featureCount(), c.features);
        EXPECT_EQ(m.supportVectorCount(), c.vectors);
        EXPECT_EQ(m.coefficients().size(), static_cast<size_t>(c.vectors));
        // The vectors are stored flat, one after another, so the size is the product of both
        // counts.
        EXPECT_EQ(m.supportVectors().size(), static_cast<size_t>(c.vectors) * c.features);
    }
}

TEST(SvmModel, TextInTheMiddleLeavesTheRestAtZero)
{
    QALSvmModel m;
    ASSERT_TRUE(m.parse("4 2 0.5 0.25 1 -1 0.1 0.2 oops 0.3 0.4 0.5 0.6 0.7", 4));
    EXPECT_FLOAT_EQ(m.gamma(), 0.5f);
    EXPECT_FLOAT_EQ(m.rho(), 0.25f);
    // Reading stops at the word, so the numbers after it are not used either. The two coefficients
    // come first, then 0.1 and 0.2 start the first vector.
    const std::vector<float> expected{0.1f, 0.2f, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m.supportVectors(), expected);

    // Values past the last vector are ignored.
    ASSERT_TRUE(m.parse("4 1 0.5 0 2 1 2 3 4 5 6 7", 4));
    EXPECT_EQ(m.supportVectors(), (std::vector<float>{1, 2, 3, 4}));
}

TEST(SvmModel, OneSupportVectorDecision)
{
    const float x[4] = {0.0368f, 4.25f, 16.16f, 3.68f};
    QALSvmModel m;
    ASSERT_TRUE(m.parse("4 1 0.5 0 1 0.0368 4.25 16.16 3.68", 4));
    // The input equals the support vector, so the distance is 0, the RBF value 1 and the decision
    // 1 * 1 - 0. With rho at 1 the same input gives 0.
    EXPECT_FLOAT_EQ(m.decision(x), 1.0f);
    ASSERT_TRUE(m.parse("4 1 0.5 1 1 0.0368 4.25 16.16 3.68", 4));
    EXPECT_FLOAT_EQ(m.decision(x), 0.0f);

    // exp(-0.5 * (1 + 4)) for a distance of (1, 2, 0, 0).
    const float sv[4] = {x[0] + 1, x[1] + 2, x[2], x[3]};
    EXPECT_NEAR(QALSvmModel::rbf(x, sv, 0.5f, 4), std::exp(-2.5), 1e-7);
    // With no features the distance is an empty sum, and exp(0) is 1.
    EXPECT_EQ(QALSvmModel::rbf(x, sv, 0.5f, 0), 1.0f);
}

TEST(SvmModel, MissingFileLeavesTheModelEmpty)
{
    testsupport::TempDir dir;
    QALSvmModel m;
    // Loads a valid model first, so that the empty state afterwards proves that a failed load
    // clears the old one.
    ASSERT_TRUE(m.parse("4 1 0.5 0 1 0 0 0 0", 4));
    EXPECT_FALSE(m.load(dir.file("none.txt").toStdString(), 4));
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.rho(), 0.0f);
}

// A frame whose first three rows of 240 hold one spike in the same place.
std::vector<float> spikeFrame(int length, int at)
{
    std::vector<float> frame(static_cast<size_t>(length), 2.0f);
    // The position must be below 240 to stay within its row. With the same spike in all three
    // rows, their mean has the same shape as each row.
    for (int row = 0; row < 3; ++row)
        frame[static_cast<size_t>(row * 240 + at)] = 5.0f;
    return frame;
}

TEST(PrpdClassifier, FeaturesOfAKnownCycle)
{
    // The normalised cycle is one 1 among 239 zeros. The moments are centred
    // on rms / 240, not on the mean.
    const auto s = QALPrpdClassifier::cycleStats(spikeFrame(2400, 17).data());
    // The limits are those of the mean cycle before scaling; (v - 2) / 3 then turns 5 into 1 and 2
    // into 0.
    EXPECT_FLOAT_EQ(s.max, 5.0f);
    EXPECT_FLOAT_EQ(s.min, 2.0f);
    // The rms is about 0.0645, so the centre m is about 0.00027, whereas the true mean would be
    // about 0.0042.
    const double r = std::sqrt(1.0 / 240);
    const double m = r / 240;
    const double var = ((1 - m) * (1 - m) + 239 * m * m) / 240;
    const double sd = std::sqrt(var);
    // One value lies at 1 - m and 239 lie at -m; the odd power keeps the negative sign of the
    // latter.
    const double skew = (std::pow(1 - m, 3) + 239 * std::pow(-m, 3)) / (240 * std::pow(sd, 3));
    const double kurt = (std::pow(1 - m, 4) + 239 * std::pow(m, 4)) / (240 * std::pow(sd, 4)) - 3;
    EXPECT_NEAR(s.features[0], var, 1e-6);
    EXPECT_NEAR(s.features[1], skew, 1e-3);
    // The tolerance is wider because the value is large, about 237, and single precision leaves a
    // larger absolute error.
    EXPECT_NEAR(s.features[2], kurt, 1e-2);
    // The rms divided by the true mean, which is sqrt(240), about 15.5.
    EXPECT_NEAR(s.features[3], r / (1.0 / 240), 1e-4);
}

TEST(PrpdClassifier, SixtyHertzFramesUseTheFirst720Values)
{
    // 60 Hz frames hold 2000 values; the mean cycle still reads rows of 240.
    auto frame = spikeFrame(2000, 17);
    const auto a = QALPrpdClassifier::features(frame.data());
    // Three rows of 240 end at 720. Everything after that is overwritten with large values, and
    // equal features prove that it is not read.
    for (size_t i = 720; i < frame.size(); ++i)
        frame[i] = 100.0f + static_cast<float>(i);
    EXPECT_EQ(QALPrpdClassifier::features(frame.data()), a);
}

TEST(PrpdClassifier, DecisionFromModelTwo)
{
    testsupport::TempDir dir;
    const auto frame = spikeFrame(2400, 17);
    const auto x = QALPrpdClassifier::features(frame.data());
    // The single support vector is the feature vector itself, so the decision is 1 - rho and rho
    // alone selects the class. Nine significant digits bring each float back exactly.
    auto writeModel = [&](float rho) {
        QByteArray text = "4 1 0.5 " + QByteArray::number(rho) + " 1";
        for (float v : x)
            text += " " + QByteArray::number(v, 'g', 9);
        ASSERT_TRUE(testsupport::writeFile(dir.file("SVM2.txt"), text));
    };

    QALPrpdClassifier c;
    c.loadModels(dir.path().toStdString()); // no files: every decision is along-surface
    EXPECT_EQ(c.classify(x), QALPrpdClassifier::AlongSurface);

    writeModel(0.0f);
    c.loadModels(dir.path().toStdString());
    EXPECT_EQ(c.classify(x), QALPrpdClassifier::Suspension);
    writeModel(1.0f);
    c.loadModels(dir.path().toStdString());
    // With rho at 1 the decision is exactly 0, which counts as along-surface; suspension needs a
    // value above 0.
    EXPECT_EQ(c.classify(x), QALPrpdClassifier::AlongSurface);

    // A flat cycle has no features; with a model that says "suspension" to
    // everything, the undefined decision still counts as along-surface.
    ASSERT_TRUE(testsupport::writeFile(dir.file("SVM2.txt"), "4 0 0.5 -1"));
    c.loadModels(dir.path().toStdString());
    // Without vectors the sum is empty and the decision is -rho = 1 for whatever input.
    EXPECT_EQ(c.classify(x), QALPrpdClassifier::Suspension);
    const std::vector<float> flat(2400, 3.0f);
    const auto nanFeatures = QALPrpdClassifier::features(flat.data());
    // A constant cycle has no range, so scaling divides zero by zero and the features become NaN.
    EXPECT_TRUE(std::isnan(nanFeatures[0]));
    // The model needs one vector here: in an empty sum the NaN would never enter the decision,
    // which would stay at 1.
    ASSERT_TRUE(testsupport::writeFile(dir.file("SVM2.txt"), "4 1 0.5 -1 1 0 0 0 0"));
    c.loadModels(dir.path().toStdString());
    EXPECT_EQ(c.classify(nanFeatures), QALPrpdClassifier::AlongSurface);
}

} // namespace
