#include "devices/imager/data/qal_data_tools.h"
#include "utils/qal_safe_file.h"

#include "../cfg/log_capture.h"

#include "samplegen/sample_gen.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <QALDoa5/qalfft.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <future>
#include <limits>

#include <sys/resource.h>

namespace {

using Card = QALAcquisitionCardSamplesType;

// A mono WAV: canonical 44-byte header, or with a "fact" and a "LIST" chunk
// before the samples as common tools write them.
QByteArray wav(int format, int rate, const QByteArray& samples, bool extraChunks = false)
{
    const int bytes = format == 1 ? 2 : 4;
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(format, fmt.data());
    qToLittleEndian<quint16>(1, fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint32>(rate * bytes, fmt.data() + 8);
    qToLittleEndian<quint16>(bytes, fmt.data() + 12);
    qToLittleEndian<quint16>(bytes * 8, fmt.data() + 14);
    auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray c(id, 4);
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(body.size(), size.data());
        c += size + body;
        if (body.size() % 2)
            c += '\0';
        return c;
    };
    QByteArray body = "WAVE" + chunk("fmt ", fmt);
    if (extraChunks)
        body += chunk("fact", QByteArray(4, '\x01')) + chunk("LIST", "INFOISFT\x03\0\0\0ab");
    body += chunk("data", samples);
    return chunk("RIFF", body);
}

QByteArray floats(const std::vector<float>& v)
{
    QByteArray b(int(v.size() * 4), '\0');
    for (size_t i = 0; i < v.size(); ++i)
        qToLittleEndian<float>(v[i], b.data() + 4 * i);
    return b;
}

QByteArray shorts(const std::vector<qint16>& v)
{
    QByteArray b(int(v.size() * 2), '\0');
    for (size_t i = 0; i < v.size(); ++i)
        qToLittleEndian<qint16>(v[i], b.data() + 2 * i);
    return b;
}

// Samples numbered by their index, so a window shows where it starts.
std::vector<float> ramp(int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = float(i);
    return v;
}

QVector<float> readFloats(const QByteArray& b, int from)
{
    return getWavFloat32Data(3, b.mid(from));
}

TEST(AudioWindow, StartMovesWithThePlayPositionAndStopsBeforeTheOffset)
{
    testsupport::TempDir dir;
    const QString plain = dir.file("a.wav"), chunked = dir.file("b.wav");
    const QByteArray samples = floats(ramp(10 * 96000));
    ASSERT_TRUE(testsupport::writeFile(plain, wav(3, 96000, samples)));
    ASSERT_TRUE(testsupport::writeFile(chunked, wav(3, 96000, samples, true)));

    struct Case {
        double progress;
        float first;
    } cases[] = {{0.5, 384000.0f}, {1.0, 768000.0f}, {0.0, 0.0f}, {-2.0, 0.0f}, {7.0, 768000.0f}};
    for (const QString& path : {plain, chunked})
        for (const Case& c : cases) {
            const QVector<float> w = getWaveAudioDurationSamples(Card::k96000, path, c.progress);
            ASSERT_EQ(w.size(), 96000);
            EXPECT_EQ(w.first(), c.first) << c.progress;
            EXPECT_EQ(w.last(), c.first + 95999.0f);
        }

    // A shorter window of 100 ms, without an offset, at the end of the data;
    // the log gives its length as hours:minutes:seconds.
    LogCapture log;
    const QVector<float> w = getWaveAudioDurationSamples(Card::k96000, plain, 1.0, 0.0, std::chrono::milliseconds(100));
    ASSERT_EQ(w.size(), 9600);
    EXPECT_EQ(w.last(), 959999.0f);
    EXPECT_TRUE(log.contains("  duration=0:00:00.100000  process=1")) << log.lines().join('\n').toStdString();
}

TEST(AudioWindow, ShortOrUnknownRecordingsComeBackWholeOrEmpty)
{
    LogCapture log;
    testsupport::TempDir dir;
    const QString exact = dir.file("exact.wav"), tiny = dir.file("tiny.wav"), odd = dir.file("odd.wav");
    testsupport::writeFile(exact, wav(3, 96000, floats(ramp(96000))));
    testsupport::writeFile(tiny, wav(3, 96000, {}));
    testsupport::writeFile(odd, wav(2, 96000, floats(ramp(1000))));

    const QVector<float> whole = getWaveAudioDurationSamples(Card::k96000, exact, 0.5);
    ASSERT_EQ(whole.size(), 96000);
    EXPECT_EQ(whole.first(), 0.0f);
    EXPECT_TRUE(getWaveAudioDurationSamples(Card::k96000, tiny, 0.5).isEmpty());
    EXPECT_TRUE(getWaveAudioDurationSamples(Card::k96000, odd, 0.5).isEmpty());
    EXPECT_TRUE(getWaveAudioDurationSamples(Card::k96000, dir.file("none.wav"), 0.5).isEmpty());
    EXPECT_TRUE(log.contains("wav文件未找到"));
    EXPECT_TRUE(getWaveAudioDurationSamples(Card::k96000, QString(), 0.5).isEmpty());
}

TEST(AudioWindow, SixteenBitSamplesAreScaledBy32767)
{
    const QVector<float> v = getWavFloat32Data(1, shorts({32767, -32768, 0, 16384}) + "\x01");
    ASSERT_EQ(v.size(), 4); // the trailing odd byte is dropped
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_NEAR(v[1], -1.0000305f, 1e-7);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_TRUE(getWavFloat32Data(2, shorts({1, 2})).isEmpty());

    testsupport::TempDir dir;
    std::vector<qint16> s(3 * 192000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16(i % 30000);
    testsupport::writeFile(dir.file("s.wav"), wav(1, 192000, shorts(s)));
    const QVector<float> w = getWaveAudioDurationSamples(Card::k192000, dir.file("s.wav"), 1.0);
    ASSERT_EQ(w.size(), 192000);
    // (3 - 1 - 1) s in: sample 192000.
    EXPECT_FLOAT_EQ(w.first(), float(192000 % 30000) / 32767.0f);
}

TEST(FFTBlocks, BlockCountsAndBinsFollowTheCard)
{
    struct Case {
        Card card;
        int samples, blocks, bins;
    } cases[] = {{Card::k96000, 96000, 93, 513},
                 {Card::k192000, 192000, 93, 1025},
                 {Card::k208000, 208000, 100, 1000},
                 {Card::k96000, 1023, 0, 0}};
    for (const Case& c : cases) {
        const auto blocks = convertFFTwithData(c.card, QVector<float>(c.samples, 0.25f));
        ASSERT_EQ(blocks.size(), c.blocks);
        if (c.blocks) {
            EXPECT_EQ(blocks.last().size(), c.bins);
        }
    }
}

TEST(FFTBlocks, MagnitudesAreUnscaledAndUnwindowed)
{
    // A constant block: N in bin 0, nothing elsewhere.
    auto blocks = convertFFTwithData(Card::k208000, QVector<float>(2080, 1.0f));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_NEAR(blocks[0][0], 2080.0, 1e-3);
    for (int k = 1; k < 1000; ++k)
        ASSERT_NEAR(blocks[0][k], 0.0, 1e-2) << k;

    // A cosine of 5 kHz at 208 kHz (bin 50 of 2080, not a power of two): N / 2 there.
    QVector<float> s(2 * 2080);
    for (int i = 0; i < s.size(); ++i)
        s[i] = float(std::cos(2.0 * M_PI * 50.0 * i / 2080.0));
    blocks = convertFFTwithData(Card::k208000, s);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_NEAR(blocks[1][50], 1040.0, 0.05);
    EXPECT_NEAR(blocks[1][49], 0.0, 0.05);
}

// FFTW's planner is not thread-safe: the application plans under the one
// lock that the numeric and signal-processing libraries plan under.
TEST(FFTBlocks, PlanningWaitsForTheProcessWidePlannerLock)
{
    std::unique_lock held(qal_fftw_planner_lock());
    auto blocks = std::async(std::launch::async, [] {
        return convertFFTwithData(Card::k208000, QVector<float>(2080, 1.0f));
    });
    // Time for a plan made past the lock to show.
    EXPECT_TRUE(testsupport::holdsFor(std::chrono::milliseconds(300), [&] {
        return !testsupport::isReady(blocks);
    })) << "planned while another planner held the lock";
    held.unlock();
    EXPECT_EQ(blocks.get().size(), 1);
}

TEST(PlaybackCopy, NormalisesFloatRecordingsAndKeepsTheirHeader)
{
    testsupport::TempDir dir;
    const QByteArray source = wav(3, 96000, floats({0.1f, -0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()}), true);
    testsupport::writeFile(dir.file("r.wav"), source);
    testsupport::writeFile(dir.file("r_new.wav"), "old");
    saveNewMaxWavFile(dir.file("r_new.wav"), dir.file("r.wav"));
    const QByteArray copy = testsupport::readFile(dir.file("r_new.wav"));
    ASSERT_EQ(copy.size(), source.size());
    const int head = source.size() - 16;
    EXPECT_EQ(copy.left(head), source.left(head));
    // The damaged sample neither sets the peak nor survives as NaN.
    EXPECT_EQ(readFloats(copy, head), QVector<float>({0.2f, -1.0f, 0.5f, 0.0f}));
}

TEST(PlaybackCopy, FloatHeaderStatesTheSamplesWritten)
{
    testsupport::TempDir dir;
    // A recorder that stopped early: 0 as the data size and half a sample.
    QByteArray source = wav(3, 96000, floats({0.5f, -0.25f}) + QByteArray("\x01\x02", 2), true);
    const int dataSize = source.indexOf("data") + 4;
    qToLittleEndian<quint32>(0, source.data() + dataSize);
    testsupport::writeFile(dir.file("r.wav"), source);
    saveNewMaxWavFile(dir.file("r_new.wav"), dir.file("r.wav"));
    const QByteArray copy = testsupport::readFile(dir.file("r_new.wav"));
    ASSERT_EQ(copy.size(), dataSize + 4 + 8);
    EXPECT_EQ(qFromLittleEndian<quint32>(copy.constData() + 4), quint32(copy.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint32>(copy.constData() + dataSize), 8u);
    EXPECT_EQ(readFloats(copy, dataSize + 4), QVector<float>({1.0f, -0.5f}));
    EXPECT_EQ(copy.left(dataSize), source.left(dataSize).replace(4, 4, copy.mid(4, 4)));
}

// The samples' place is found once per file, not on every window; a file
// that changed is looked at again.
TEST(AudioWindow, LayoutIsFoundOncePerFile)
{
    testsupport::TempDir dir;
    const QString path = dir.file("w.wav");
    const QByteArray original = wav(3, 96000, floats(ramp(3 * 96000)), true);
    ASSERT_TRUE(testsupport::writeFile(path, original));
    ASSERT_EQ(getWaveAudioDurationSamples(Card::k96000, path, 0.0, 0.0).value(1), 1.0f);

    // The format word turns 16-bit in place; size and time stay.
    const QDateTime modified = QFileInfo(path).lastModified();
    QByteArray patched = original;
    qToLittleEndian<quint16>(1, patched.data() + 20);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(patched);
        f.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(getWaveAudioDurationSamples(Card::k96000, path, 0.0, 0.0).value(1), 1.0f);

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime);
    }
    EXPECT_NE(getWaveAudioDurationSamples(Card::k96000, path, 0.0, 0.0).value(1), 1.0f);
}

TEST(PlaybackCopy, SixteenBitRecordingBecomesAFloatFile)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("r.wav"), wav(1, 192000, shorts({1000, -4000, 2000})));
    saveNewMaxWavFile(dir.file("r_new.wav"), dir.file("r.wav"));
    const QByteArray copy = testsupport::readFile(dir.file("r_new.wav"));
    EXPECT_EQ(copy, wav(3, 192000, floats({0.25f, -1.0f, 0.5f})));
    // And it reads back as a window.
    EXPECT_EQ(getWaveAudioDurationSamples(Card::k192000, dir.file("r_new.wav"), 0.0),
              QVector<float>({0.25f, -1.0f, 0.5f}));
}

TEST(PlaybackCopy, SilenceIsCopiedAndMissingSourcesWriteNothing)
{
    LogCapture log;
    testsupport::TempDir dir;
    const QByteArray silent = wav(3, 96000, floats({0.0f, 0.0f, -0.0f}));
    testsupport::writeFile(dir.file("s.wav"), silent);
    testsupport::writeFile(dir.file("s_new.wav"), "old");
    saveNewMaxWavFile(dir.file("s_new.wav"), dir.file("s.wav"));
    EXPECT_EQ(testsupport::readFile(dir.file("s_new.wav")), silent);
    EXPECT_TRUE(log.contains("wav音频最大幅值错误"));

    testsupport::writeFile(dir.file("t_new.wav"), "old");
    saveNewMaxWavFile(dir.file("t_new.wav"), dir.file("absent.wav"));
    EXPECT_EQ(testsupport::readFile(dir.file("t_new.wav")), QByteArray("old"));
    EXPECT_TRUE(log.contains("wav音频文件未找到"));

    testsupport::writeFile(dir.file("super.wav"), "ultrasonic");
    saveNewSuperWavFile(dir.file("t_new.wav"), dir.file("super.wav"));
    EXPECT_EQ(testsupport::readFile(dir.file("t_new.wav")), QByteArray("ultrasonic"));
}

// The copies that play a recording as it is go through the checked writer:
// one cut short by a size limit leaves nothing behind and says why.
TEST(PlaybackCopy, ACopyCutShortLeavesNothingAndSaysWhy)
{
    LogCapture log;
    testsupport::TempDir dir;
    const QByteArray big(256 * 1024, 'u');
    testsupport::writeFile(dir.file("super.wav"), big);
    // A sample format the copy does not know (7, mu-law) is copied as it is.
    testsupport::writeFile(dir.file("odd.wav"), wav(7, 96000, QByteArray(128 * 1024, 'x')));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    saveNewSuperWavFile(dir.file("super_new.wav"), dir.file("super.wav"));
    saveNewMaxWavFile(dir.file("odd_new.wav"), dir.file("odd.wav"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"odd.wav", "super.wav"}));
    for (const char* copy : {"super_new.wav", "odd_new.wav"})
        EXPECT_EQ(log.count(QALSafeFile::describe(EFBIG, dir.file(copy))), 1) << copy << "\n"
                                                                              << log.lines().join("\n").toStdString();
}

// The sound-level-meter video of the sample set records float samples
// (format 3): the window at every position is its full second of them, and
// the log names the file once, not at every position the window moves to.
TEST(AudioWindow, AFloatRecordingIsReadWholeAtEveryPositionAndLoggedOnce)
{
    testsupport::TempDir dir;
    samplegen::SecondGenerationSpec spec;
    spec.scene = samplegen::Scene::soundLevelMeter;
    spec.media = samplegen::Media::video;
    spec.fileName = "VID_20240315_102009";
    const QByteArray recording = samplegen::secondGenerationMembers(spec).at(spec.fileName + ".wav");
    ASSERT_EQ(qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(recording.constData() + 20)), 3);
    const QString path = dir.file("slm.wav");
    ASSERT_TRUE(testsupport::writeFile(path, recording));
    const QVector<float> all = readFloats(recording, 44);
    ASSERT_EQ(all.size(), 3 * 96000);

    const QString logs = dir.file("logs");
    QALLoggerManager::setLogsDir(logs);
    struct LogsBack {
        ~LogsBack() { QALLoggerManager::setLogsDir(QString()); }
    } logsBack;
    for (const double position : {0.0, 0.25, 0.5, 1.0, 0.5, 0.0}) {
        SCOPED_TRACE(position);
        const QVector<float> window = getWaveAudioDurationSamples(Card::k96000, path, position);
        ASSERT_EQ(window.size(), 96000) << "a second of samples";
        // The window moves over all but the last two seconds (its own and the offset).
        const int start = int(position * 96000);
        EXPECT_EQ(window.front(), all[start]);
        EXPECT_EQ(window.back(), all[start + 95999]);
    }
    QString written;
    for (const QFileInfo& file : QDir(logs).entryInfoList(QDir::Files))
        written += QString::fromUtf8(testsupport::readFile(file.filePath()));
    EXPECT_EQ(written.count("getWaveAudioDurationSamples format=3"), 1) << written.toStdString();
}

} // namespace
