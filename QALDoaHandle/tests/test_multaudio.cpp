/*
 * Tests the path of audio frames from WAV files to waiting readers, and the mixing of sources. The
 * 32-bit test files encode file, channel and position in each sample, so a wrong channel or offset
 * shows in one comparison. A server loads 26 files as 208 channels in init, start sets its worker
 * going, and setCurrentIndex asks for a frame that lands in the queues of the registered readers,
 * where readData takes it. The tests delete the readers themselves. Mixing works on plain matrices
 * and needs no running server.
 */
#include "QALDoaHandle/qalaudiobuffer.h"
#include "QALDoaHandle/qalaudiosource.h"
#include "QALDoaHandle/qalhwmultaudio.h"
#include "QALDoaHandle/qalmixsources.h"

#include "testsupport/temp_dir.h"

#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Writes the lowest byte first, as WAV needs: 96000 is 0x17700 and in four bytes becomes 00 77 01
// 00.
void put(QByteArray& b, int at, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A canonical 44-byte WAV header and eight interleaved channels of
// `samples` values each; channel j of file i holds 1000 i + 100 j + k / 1000.
QByteArray wav(int file, int samples, int rate, int bits = 32)
{
    const int dataSize = samples * 8 * (bits / 8);
    QByteArray b(44, '\0');
    std::memcpy(b.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 plus the samples.
    put(b, 4, static_cast<quint32>(36 + dataSize), 4);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    put(b, 16, static_cast<quint32>(16), 4);
    put(b, 20, static_cast<quint32>(3), 2);
    put(b, 22, static_cast<quint32>(8), 2);
    put(b, 24, static_cast<quint32>(rate), 4);
    put(b, 28, static_cast<quint32>(rate * 8 * bits / 8), 4);
    put(b, 32, static_cast<quint32>(8 * bits / 8), 2);
    put(b, 34, static_cast<quint32>(bits), 2);
    std::memcpy(b.data() + 36, "data", 4);
    put(b, 40, static_cast<quint32>(dataSize), 4);
    for (int k = 0; k < samples; ++k) {
        for (int j = 0; j < 8; ++j) {
            if (bits == 32) {
                const float v = 1000.0f * file + 100.0f * j + k / 1000.0f;
                b.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                b.append(QByteArray(bits / 8, '\0'));
            }
        }
    }
    return b;
}

TEST(AudioBuffer, SharesItsSamples)
{
    QALAudioBuffer a;
    a.init(3, 4);
    EXPECT_EQ(a.channels(), 3);
    EXPECT_EQ(a.samples(), 4);
    EXPECT_EQ(a.data(-1), nullptr);
    EXPECT_EQ(a.data(3), nullptr);
    QALAudioBuffer b(a);
    // Copies share one block of samples, so a write through b shows in a; the time stamp set below
    // is shared in the same way.
    b.data(1)[2] = 7.0f;
    EXPECT_EQ(a.data(1)[2], 7.0f);
    QALAudioBuffer c;
    c = a;
    QALAudioBuffer& same = c; // self-assignment (clang warns at the plain form)
    c = same;
    c.setTimeStamp(5.0f);
    EXPECT_EQ(a.timeStamp(), 5.0f);
    QVariant v = QVariant::fromValue(a);
    EXPECT_EQ(v.value<QALAudioBuffer>().data(1)[2], 7.0f);
}

TEST(AudioSource, QueueDropsAndTimesOut)
{
    QALAudioSource s("reader", 96000, 8);
    s.setReadTimeoutMs(20);
    EXPECT_FALSE(s.readData().isValid());
    for (int i = 0; i < 13; ++i) {
        QALAudioBuffer b;
        b.setTimeStamp(static_cast<float>(i));
        s.appendData(b);
    }
    // Of 13 appended buffers ten are kept and the last three dropped, so the first read still
    // gives time stamp 0.
    EXPECT_EQ(s.dropCount(), 3);
    EXPECT_EQ(s.readData().value<QALAudioBuffer>().timeStamp(), 0.0f);
    s.clearData();
    EXPECT_FALSE(s.readData().isValid());
    s.startSave("ignored");
    EXPECT_TRUE(s.isSaving());
    s.stopSave();
    EXPECT_FALSE(s.isSaving());
}

TEST(AudioSource, DestroyingWakesAndWaitsForWaitingReaders)
{
    // Many consumers, so that some are still on their way out of readData
    // when the destructor has woken them.
    constexpr int kReaders = 32;
    for (int round = 0; round < 5; ++round) {
        auto* s = new QALAudioSource("reader", 96000, 8);
        // A reader left waiting would outlast the bound below.
        s->setReadTimeoutMs(2 * testsupport::hangBoundMs());
        std::atomic<int> started{0};
        std::vector<std::thread> consumers;
        // Each thread writes only its own element, so no lock is needed; a vector of bool packs
        // its elements into shared bytes and would break that. A remaining -1 would show a reader
        // that stored no result.
        std::vector<int> valid(kReaders, -1);
        for (int i = 0; i < kReaders; ++i)
            consumers.emplace_back([&, i] {
                ++started;
                valid[static_cast<size_t>(i)] = s->readData().isValid() ? 1 : 0;
            });
        while (started < kReaders)
            std::this_thread::yield();
        // Let all of them reach their wait.
        testsupport::slowWork(std::chrono::milliseconds(50));
        const testsupport::Stopwatch before;
        delete s;
        for (auto& t : consumers)
            t.join();
        EXPECT_LT(before.took(), testsupport::hangBound());
        EXPECT_EQ(valid, std::vector<int>(kReaders, 0));
    }
}

TEST(HwMultAudio, LoadsWavFilesAndServesFrames)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 26; ++i) {
        if (i == 3)
            continue; // missing: channels 24..31 stay silent
        ASSERT_TRUE(testsupport::writeFile(dir.file(QString("data-%1.wav").arg(i)), wav(i, i == 5 ? 2048 : 4096, 96000)));
    }
    QALHwMultAudio server;
    EXPECT_TRUE(server.isValidThread());
    // The qualified name runs the base class's own isWorking and not an override.
    EXPECT_FALSE(static_cast<IQALCoreServer&>(server).IQALCoreServer::isWorking());
    // One missing file makes init give false, yet the server goes on to serve the channels it
    // could load.
    EXPECT_FALSE(server.init(dir.path().toUtf8().constData()));
    EXPECT_EQ(server.frameSize(), 1024);
    EXPECT_EQ(server.getTotalDataFrame(), 2); // the shortest file
    EXPECT_EQ(server.getTotalDataSize(), 2048);

    auto* first = static_cast<QALAudioSource*>(server.createReaderSource("first"));
    auto* second = static_cast<QALAudioSource*>(server.createReaderSource("second"));
    first->setReadTimeoutMs(5000);
    // This reader ends with a read that must find nothing, so its timeout is short; the first
    // waits for frames that do come and can afford a long one.
    second->setReadTimeoutMs(200);
    server.start();
    EXPECT_TRUE(server.isWorking());
    // Both requests are served in order and the later one does not replace the earlier: the first
    // frame read carries 1024 * 1000 / 96000 = 10.67 ms, the next one 0.
    server.setCurrentIndex(1);
    server.setCurrentIndex(0);

    QALAudioBuffer frame = first->readData().value<QALAudioBuffer>();
    ASSERT_EQ(frame.channels(), 208);
    EXPECT_FLOAT_EQ(frame.timeStamp(), 1024 * 1000.0f / 96000);
    EXPECT_FLOAT_EQ(frame.data(17)[0], 2000 + 100 + 1.024f); // file 2, channel 1, sample 1024
    EXPECT_EQ(frame.data(25)[10], 0.0f);
    frame = first->readData().value<QALAudioBuffer>();
    EXPECT_EQ(frame.timeStamp(), 0.0f);
    EXPECT_TRUE(second->readData().isValid());

    server.releaseReaderSource(second);
    server.releaseReaderSource(nullptr);
    // A frame queued before the release would make the last read of this reader valid, so it is
    // taken out first.
    second->readData(); // the second frame
    server.setCurrentIndex(1);
    // This read shows that the worker has served index 1, so the empty read after it is not merely
    // too early.
    EXPECT_TRUE(first->readData().isValid());
    EXPECT_FALSE(second->readData().isValid());
    delete second;

    // A reader deleted without being released is skipped.
    delete first;
    server.setCurrentIndex(0);
    server.close();
    EXPECT_FALSE(server.isWorking());
}

// The owner may start the server again right after closing it: the new
// worker serves frames as the first one did.
TEST(HwMultAudio, StartRightAfterCloseServesFramesAgain)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 26; ++i)
        ASSERT_TRUE(testsupport::writeFile(dir.file(QString("data-%1.wav").arg(i)), wav(i, 2048, 96000)));
    QALHwMultAudio server;
    ASSERT_TRUE(server.init(dir.path().toUtf8().constData()));
    auto* reader = static_cast<QALAudioSource*>(server.createReaderSource("r"));
    reader->setReadTimeoutMs(10000);
    server.start();
    // The reader stays registered across the restarts. Each round reads the one frame it asked
    // for, so no leftover can stand in for a frame of the new worker.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        server.close();
        server.start();
        EXPECT_TRUE(server.isWorking());
        server.setCurrentIndex(1);
        const QVariant frame = reader->readData();
        ASSERT_TRUE(frame.isValid()) << "no frame after the restart";
        EXPECT_FLOAT_EQ(frame.value<QALAudioBuffer>().data(9)[0], 1000 + 100 + 1.024f); // file 1, channel 1
    }
    server.close();
    server.releaseReaderSource(reader);
    delete reader;
}

TEST(HwMultAudio, SixteenBitFilesAreCountedButNotCopied)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 26; ++i)
        ASSERT_TRUE(testsupport::writeFile(dir.file(QString("data-%1.wav").arg(i)), wav(i, 4096, 192000, 16)));
    QALHwMultAudio server;
    EXPECT_TRUE(server.init(dir.path().toUtf8().constData()));
    // The frame length follows the rate: 1024 samples at 96000 and 2048 at 192000 both last 10.67
    // ms, and 4096 samples make two frames.
    EXPECT_EQ(server.frameSize(), 2048);
    EXPECT_EQ(server.getTotalDataFrame(), 2);
    auto* reader = static_cast<QALAudioSource*>(server.createReaderSource("r"));
    server.start();
    server.setCurrentIndex(0);
    const QALAudioBuffer frame = reader->readData().value<QALAudioBuffer>();
    EXPECT_EQ(const_cast<QALAudioBuffer&>(frame).data(0)[0], 0.0f);
    server.releaseReaderSource(reader);
    delete reader;
}

TEST(HwMultAudio, StubsAndMixDown)
{
    QALHwMultAudio server;
    server.GPIO_LED_Set(false);
    EXPECT_EQ(server.GPIO_LED_Get(), 1);
    EXPECT_EQ(server.ModeFakeDataConfig(true), 1);
    EXPECT_EQ(server.get_fifo_data_size(nullptr), 0);
    // Starts as true so that false can only come from the call; the join ends the write before the
    // value is read.
    bool other = true;
    std::thread([&] { other = server.isValidThread(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(server.isValidThread());

    // r0 and r1 are two sources of two samples each. 0.6 + 0.6 = 1.2 exceeds 1, so both sums are
    // divided by 1.2, giving 1.0 and 0.8 / 1.2, while 0.3 and 0.4 stay as they are. In the last
    // case the largest sum is 0.6, so -1.5 is left unscaled.
    struct Case { std::vector<float> r0, r1, want; };
    // Negative peaks are not scaled; the 16-bit results saturate instead of wrapping.
    const Case cases[] = {{{0.6f, 0.6f}, {0.6f, 0.2f}, {1.0f, 0.8f / 1.2f}},
                          {{0.2f, 0.3f}, {0.1f, 0.1f}, {0.3f, 0.4f}},
                          {{-0.9f, 0.5f}, {-0.6f, 0.1f}, {-1.5f, 0.6f}}};
    for (const auto& c : cases) {
        mat2d_fp32* in = create_mat2d_fp32(2, 2);
        mat2d_short* in16 = create_mat2d_short(2, 2);
        for (int k = 0; k < 2; ++k) {
            in->data[0][k] = c.r0[static_cast<size_t>(k)];
            in->data[1][k] = c.r1[static_cast<size_t>(k)];
            in16->data[0][k] = static_cast<short>(c.r0[static_cast<size_t>(k)] * 32767);
            in16->data[1][k] = static_cast<short>(c.r1[static_cast<size_t>(k)] * 32767);
        }
        mat1d_fp32* out = create_mat1d_fp32(1, 2);
        mat1d_short* out16 = create_mat1d_short(1, 2);
        mixSources(in, out);
        mixSources(in16, out16);
        // -1.5 * 32767 is about -49150 and is held at -32768, where wrapping to 16 bits would give
        // 16386.
        const auto as16 = [](float v) { return std::clamp(v * 32767, -32768.0f, 32767.0f); };
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(out->data[k], c.want[static_cast<size_t>(k)], 1e-6f);
            EXPECT_NEAR(out16->data[k], as16(c.want[static_cast<size_t>(k)]), 2);
        }
        mixSources(in16, out);
        mixSources(in, out16);
        // The cast to short takes less than 1 / 32767 from each source, so two sources are off by
        // at most about 6.1e-5, which 1e-4 allows.
        EXPECT_NEAR(out->data[0], c.want[0], 1e-4f);
        EXPECT_NEAR(out16->data[0], as16(c.want[0]), 2);
        EXPECT_NEAR(out16->data[1], as16(c.want[1]), 2);
        destroy_mat2d_fp32(in);
        destroy_mat2d_short(in16);
        destroy_mat1d_fp32(out);
        destroy_mat1d_short(out16);
    }
}

} // namespace
