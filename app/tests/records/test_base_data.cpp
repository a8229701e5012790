/*
 * Checks how QALBaseData turns a record's name and folder into audio paths, and which names it
 * accepts. Second-generation paths are composed from the strings alone, while first-generation
 * ones depend on what lies in the wav subfolder and are remembered by the record. The
 * first-generation tests therefore work on real temporary folders, and the order of file changes
 * and getter calls matters.
 */
#include "devices/imager/data/qal_base_data.h"

#include "testsupport/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

QALBaseData firstGeneration(const QString& dir)
{
    return {QStringLiteral("M1"), dir, dir, QALDeviceType::firstGeneration, QALDataFileType::image};
}

} // namespace

TEST(BaseData, SecondGenerationAudioPathsNeedNoFiles)
{
    QALBaseData r(QStringLiteral("IMG_1"), QStringLiteral("/in/IMG_1.qdat"), QStringLiteral("/nowhere/IMG_1"),
                  QALDeviceType::secondGeneration, QALDataFileType::image);
    EXPECT_EQ(r.getFullName(), QStringLiteral("/nowhere/IMG_1/IMG_1"));
    EXPECT_EQ(r.wavFullName(), QStringLiteral("/nowhere/IMG_1/IMG_1.wav"));
    EXPECT_EQ(r.newWavFullName(), QStringLiteral("/nowhere/IMG_1/IMG_1_new.wav"));
    EXPECT_EQ(r.scenarioMode(), QALScenarioSceneModeType::base);
    EXPECT_TRUE(r.isSelected());
    EXPECT_EQ(r.maxdBSplash(), QStringLiteral("N/A"));
    EXPECT_DOUBLE_EQ(r.audioVideoOffset, 1.0);
}

TEST(BaseData, FirstGenerationChoosesByOrderOfEachGetter)
{
    // The cases show two preferences: wavFullName takes single_pickup.wav before single.wav, while
    // newWavFullName takes monitor.wav first and then follows that same order. With all three
    // present the answers are single_pickup.wav and monitor.wav.
    struct Case {
        QStringList present;
        QString wav, newWav;
    } cases[] = {
        {{"single.wav", "monitor.wav"}, "single.wav", "monitor.wav"},
        {{"single_pickup.wav", "single.wav", "monitor.wav"}, "single_pickup.wav", "monitor.wav"},
        {{"single.wav"}, "single.wav", "single.wav"},
        {{"single_pickup.wav", "single.wav"}, "single_pickup.wav", "single_pickup.wav"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        // Each case needs its own folder and record, because a record keeps the answer it found.
        TempDir dir;
        QDir().mkpath(dir.file("wav"));
        for (const QString& f : c.present)
            ASSERT_TRUE(writeFile(dir.file("wav/" + f), "x"));
        auto r = firstGeneration(dir.path());
        const QString w = r.wavFullName(), n = r.newWavFullName();
        EXPECT_EQ(w, c.wav.isEmpty() ? QString() : dir.file("wav/" + c.wav)) << c.present.join(',').toStdString();
        EXPECT_EQ(n, c.newWav.isEmpty() ? QString() : dir.file("wav/" + c.newWav)) << c.present.join(',').toStdString();
    }
}

TEST(BaseData, FirstGenerationCachingRules)
{
    TempDir dir;
    auto r = firstGeneration(dir.path());
    // No wav folder: nothing is kept, so the folder is looked for again.
    EXPECT_EQ(r.wavFullName(), QString());
    QDir().mkpath(dir.file("wav"));
    // An empty folder gives "" and that answer is kept.
    EXPECT_EQ(r.wavFullName(), QString());
    ASSERT_TRUE(writeFile(dir.file("wav/single.wav"), "x"));
    // Each getter keeps its own answer: this one stays empty, while newWavFullName, first asked
    // below, finds the new file.
    EXPECT_EQ(r.wavFullName(), QString());

    // A found file is kept even after it is deleted or a better one appears.
    EXPECT_EQ(r.newWavFullName(), dir.file("wav/single.wav"));
    ASSERT_TRUE(writeFile(dir.file("wav/monitor.wav"), "x"));
    QFile::remove(dir.file("wav/single.wav"));
    EXPECT_EQ(r.newWavFullName(), dir.file("wav/single.wav"));
}

TEST(BaseData, PlainFileNames)
{
    for (const char* ok : {"IMG_1", "a b", ".thumbnail", "x..y", "测试"})
        EXPECT_TRUE(QALBaseData::isPlainFileName(QString::fromUtf8(ok))) << ok;
    // Both separators, a drive prefix and the bare dot names are refused, but dots within a longer
    // name are fine.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/abs", "C:x", "c:"})
        EXPECT_FALSE(QALBaseData::isPlainFileName(QString::fromUtf8(bad))) << bad;
    // The zero character is added as a QChar because a C string would end at it.
    EXPECT_FALSE(QALBaseData::isPlainFileName(QString("a") + QChar(0) + "b"));
    // A trailing slash is not doubled, and an empty folder gives the bare name, not a path from
    // the root.
    EXPECT_EQ(QALBaseData::joinPath("/w/", "f"), QStringLiteral("/w/f"));
    EXPECT_EQ(QALBaseData::joinPath("", "f"), QStringLiteral("f"));
}
