// A camera that sends what no camera should: malformed heads and bodies,
// answers without end, floods and bombs. The program must neither crash,
// freeze nor take such an answer for a good one.
#include "network_fixture.h"

#include "cfg/qal_config.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"

#include "testsupport/fake_device.h"
#include "testsupport/loop_gap.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;
using testsupport::FakeAlbum;
using testsupport::FakeDevice;
using testsupport::FakeFile;
using testsupport::FakeRawAnswer;

namespace {

using Clock = testsupport::SenderClock;

const QString album = QStringLiteral("day1");
const QString fileName = QStringLiteral("20240105_130709_1");

// Pieces of `piece` until `budget` bytes or `duration` are spent, whichever
// comes first: endless for the program once mended, finite when it is not.
std::function<QByteArray()> endless(QByteArray piece, qint64 budget, std::chrono::milliseconds duration = 5000ms,
                                    std::chrono::milliseconds pause = 0ms)
{
    auto spent = std::make_shared<qint64>(0);
    auto until = std::make_shared<std::optional<Clock::time_point>>();
    return [piece, budget, duration, pause, spent, until]() -> QByteArray {
        if (!*until)
            *until = Clock::now() + duration;
        if (*spent >= budget || Clock::now() >= **until)
            return {};
        if (pause > 0ms)
            testsupport::paceSender(pause);
        *spent += piece.size();
        return piece;
    };
}

QByteArray repeated(const QByteArray& unit, int size)
{
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

// A deflate stream of zeros without end, wrapped as gzip: one block of fixed
// codes, a zero, then copies of 258 bytes at distance 1 (13 bits each), so
// that every KiB sent stands for about 160 KiB.
std::function<QByteArray()> gzipBomb(qint64 budget)
{
    struct Bits {
        QByteArray out;
        quint32 acc = 0;
        int count = 0;
        void put(quint32 value, int n) // least significant bit first
        {
            for (int i = 0; i < n; ++i) {
                acc |= ((value >> i) & 1u) << count;
                if (++count == 8) {
                    out += char(acc);
                    acc = 0;
                    count = 0;
                }
            }
        }
        void putCode(quint32 code, int n) // Huffman codes go most significant bit first
        {
            for (int i = n - 1; i >= 0; --i)
                put((code >> i) & 1u, 1);
        }
    };
    auto bits = std::make_shared<Bits>();
    bits->out = QByteArray::fromHex("1f8b0800000000000003");
    bits->put(0, 1);            // not the last block
    bits->put(1, 2);            // fixed codes
    bits->putCode(0x30, 8);     // the literal 0
    auto spent = std::make_shared<qint64>(0);
    return [bits, spent, budget]() -> QByteArray {
        if (*spent >= budget)
            return {};
        while (bits->out.size() < 64 * 1024) {
            bits->putCode(0xC5, 8); // length 258
            bits->putCode(0, 5);    // distance 1
        }
        *spent += bits->out.size();
        return std::exchange(bits->out, QByteArray());
    };
}

QByteArray head(const QByteArray& extra = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + extra + "\r\n";
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostileCamera : public ::testing::Test {
protected:
    HostileCamera()
    {
        EXPECT_TRUE(fake.start());
        controller.currentDevice.set(QALUdpData{"SN1", "QAL7300", "127.0.0.1"});
        QALConfig::networkLocalPath().set(downloads.path());
        fake.albums = {FakeAlbum{album, {FakeFile{fileName, QByteArray(1000, 'x'), {}}}, {}}};
    }
    ~HostileCamera() override { QALConfig::networkLocalPath().set(QString()); }

    QALHttpDevice::Options options() const
    {
        QALHttpDevice::Options o;
        o.port = fake.port();
        o.login = {2000ms, 2000ms, 2000ms, 10000ms};
        o.album = {2000ms, 2000ms, 2000ms, 10000ms};
        o.thumbnail = {2000ms, 2000ms, 2000ms, 10000ms};
        o.download = {2000ms, 2000ms, 2000ms};
        return o;
    }
    std::unique_ptr<QALHttpDevice> device(QALHttpDevice::Options o)
    {
        auto d = std::make_unique<QALHttpDevice>(std::move(o), &controller);
        d->_initHttpClient();
        d->userId = fake.userId;
        return d;
    }
    QALPhotoEntityPtr photo(const QString& name = fileName) const
    {
        auto p = std::make_shared<QALPhotoEntity>();
        p->deviceFolder = QStringLiteral("QAL7300-SN1");
        p->album = album;
        p->name = name;
        return p;
    }
    QString folder() const { return downloads.path() + "/QAL7300-SN1/" + album; }
    QStringList filesLeft() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    QALDownloadResult download(QALHttpDevice& d, const QALPhotoEntityPtr& p,
                               testsupport::WaitBound bound = testsupport::buildBound())
    {
        return awaitResult<QALDownloadResult>(
                   [&](auto done) { d.downLoadFile(p, {}, std::make_shared<QALHttpCancelHandle>(), done); }, bound)
            .value_or(QALDownloadResult{});
    }

    FakeDevice fake;
    QALNetworkController controller;
    testsupport::TempDir downloads;
    LogCapture log;
};

} // namespace

// Each answer is refused from its bytes, while the camera holds the
// connection open: the error comes before the time-out, and no file is left.
TEST_F(HostileCamera, MalformedAnswersEndInAProtocolErrorAndLeaveNoFile)
{
    const qint64 flood = 16 << 20;
    struct Case {
        const char* what;
        QByteArray bytes;
        std::function<QByteArray()> more;
        const char* error; // in the log line of the failure
        FakeRawAnswer::End end = FakeRawAnswer::End::hold;
    };
    const QList<Case> cases{
        {"no HTTP status line", "ICY 200 OK\r\n\r\nbody", {}, "Not an HTTP answer"},
        {"status without a code", "HTTP/1.1 OK\r\n\r\nbody", {}, "Not an HTTP answer"},
        {"status code of two digits", "HTTP/1.1 20 OK\r\n\r\nbody", {}, "Not an HTTP answer"},
        {"status code with a sign", "HTTP/1.1 +200 OK\r\n\r\nbody", {}, "Not an HTTP answer"},
        {"head without end", "HTTP/1.1 200 OK\r\nX-Pad: ", endless(QByteArray(4096, 'a'), flood), "Header too large"},
        {"endless interim answers", "", endless(repeated("HTTP/1.1 100 Continue\r\n\r\n", 4096), flood),
         "Header too large"},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n" + head("Content-Length: 4\r\n") + "body", {},
         "Unexpected protocol switch"},
        {"one huge header", head("X-Pad: " + QByteArray(70000, 'a') + "\r\n"), {}, "Header too large"},
        {"many headers", head(repeated("X-A: b\r\n", 2000)), {}, "Too many headers"},
        {"length not a number", head("Content-Length: 12abc\r\n") + "body", {}, "Bad Content-Length"},
        {"negative length", head("Content-Length: -4\r\n") + "body", {}, "Bad Content-Length"},
        {"length with a sign", head("Content-Length: +4\r\n") + "body", {}, "Bad Content-Length"},
        {"two lengths in one", head("Content-Length: 4, 4\r\n") + "body", {}, "Bad Content-Length"},
        {"length duplicated", head("Content-Length: 4\r\nContent-Length: 4\r\n") + "body", {}, "Bad Content-Length"},
        {"lengths disagree", head("Content-Length: 4\r\nContent-Length: 9\r\n") + "body", {}, "Bad Content-Length"},
        {"length and chunks", head("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n") + "4\r\nbody\r\n0\r\n\r\n", {},
         "Both Content-Length and Transfer-Encoding"},
        {"chunks and length", head("Transfer-Encoding: chunked\r\nContent-Length: 4\r\n") + "4\r\nbody\r\n0\r\n\r\n", {},
         "Both Content-Length and Transfer-Encoding"},
        {"unknown coding", head("Transfer-Encoding: gzip\r\n") + "body", {}, "Unsupported Transfer-Encoding"},
        {"chunks twice", head("Transfer-Encoding: gzip, chunked\r\n") + "4\r\nbody\r\n0\r\n\r\n", {},
         "Unsupported Transfer-Encoding"},
        {"coding duplicated", head("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") + "4\r\nbody\r\n0\r\n\r\n",
         {}, "Unsupported Transfer-Encoding"},
        {"chunk size not hex", head("Transfer-Encoding: chunked\r\n") + "zz\r\nbody\r\n", {}, "Bad chunk"},
        {"chunk size with 0x", head("Transfer-Encoding: chunked\r\n") + "0x4\r\nbody\r\n", {}, "Bad chunk"},
        {"negative chunk size", head("Transfer-Encoding: chunked\r\n") + "-4\r\nbody\r\n", {}, "Bad chunk"},
        {"chunk size too large", head("Transfer-Encoding: chunked\r\n") + "10000000000000000\r\nbody\r\n", {}, "Bad chunk"},
        {"empty chunk size", head("Transfer-Encoding: chunked\r\n") + "\r\nbody\r\n", {}, "Bad chunk"},
        {"chunk size line without end", head("Transfer-Encoding: chunked\r\n") + "4;", endless(QByteArray(4096, 'e'), flood),
         "Bad chunk"},
        {"chunk longer than its size", head("Transfer-Encoding: chunked\r\n") + "4\r\nbodyXX\r\n0\r\n\r\n", {}, "Bad chunk"},
        {"endless trailer line", head("Transfer-Encoding: chunked\r\n") + "4\r\nbody\r\n0\r\nX-T: ",
         endless(QByteArray(4096, 't'), flood), "Trailer too large"},
        {"endless trailer lines", head("Transfer-Encoding: chunked\r\n") + "4\r\nbody\r\n0\r\n",
         endless(repeated("X-T: t\r\n", 4096), flood), "Trailer too large"},
        {"missing last chunk", head("Transfer-Encoding: chunked\r\n") + "4\r\nbody\r\n", {},
         "Connection closed before the answer was complete", FakeRawAnswer::End::close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        fake.rawAnswer["/imager"] = FakeRawAnswer{c.bytes, c.more, c.end};
        auto d = device(options());
        const QALDownloadResult r = download(*d, photo());
        EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(", ").toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.error))) << log.lines().join("\n").toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("超时")));
    }
}

// The camera sends as fast as it can while the user stops the download: the
// stop, a timer on the event loop, runs within a read or two of falling due
// while the camera still sends, no turn of the loop takes more than a few
// reads' work, and the stop ends the download without another read.
TEST_F(HostileCamera, CancelTakesEffectWhileTheCameraFloods)
{
    const QByteArray chunked = head("Transfer-Encoding: chunked\r\n");
    const int bound = hangBoundMs(kFloodBound);
    // Sends until the test ends it, or for a third of the bound.
    const auto flood = [bound](const QByteArray& piece) {
        return endless(piece, 1LL << 40, std::chrono::milliseconds(bound / 3));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        std::function<QByteArray()> more;
        bool endsByTheStop; // else a limit of the reader ends it first
    };
    const QList<Case> cases{
        {"valid body of 1-byte chunks", chunked, flood(repeated("1\r\nx\r\n", 64 * 1024)), true},
        {"endless trailer line", chunked + "0\r\nX-T: ", flood(QByteArray(64 * 1024, 't')), false},
        {"endless trailer lines", chunked + "0\r\n", flood(repeated("X-T: t\r\n", 64 * 1024)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto flooding = std::make_shared<std::atomic<bool>>(true);
        auto pieces = std::make_shared<std::atomic<qint64>>(0);
        auto spent = std::make_shared<std::atomic<bool>>(false);
        fake.rawAnswer["/imager"] = FakeRawAnswer{c.bytes,
                                                  [more = c.more, flooding, pieces, spent]() -> QByteArray {
                                                      if (!*flooding)
                                                          return {};
                                                      QByteArray next = more();
                                                      *pieces += !next.isEmpty();
                                                      *spent = next.isEmpty();
                                                      return next;
                                                  },
                                                  FakeRawAnswer::End::hold};
        auto d = device(options());
        auto cancel = std::make_shared<QALHttpCancelHandle>();
        SocketWakes wakes;
        std::optional<int> wakesAtStop, wakesAtEnd, lateWakes;
        bool stillSending = false;
        std::optional<QALDownloadResult> result;
        d->downLoadFile(photo(), {}, cancel, [&](const QALDownloadResult& r) {
            wakesAtEnd = wakes.count();
            result = r;
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return pieces->load() > 0; }, kFloodBound));
        const LoopWorkGap work;
        const qint64 stopDue = wakes.now() + 150;
        testsupport::stepLater(std::chrono::milliseconds(150), [&] {
            lateWakes = wakes.since(stopDue);
            wakesAtStop = wakes.count();
            stillSending = !*spent;
            cancel->cancel();
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return result && wakesAtStop; }, kFloodBound));
        const qint64 heldMs = work.largestMs();
        *flooding = false;
        EXPECT_LE(*lateWakes, 2) << "reads after the stop fell due";
        // A wake reads four blocks of 64 KiB, here of one-byte chunks.
        EXPECT_LT(heldMs, testsupport::buildBoundMs(400));
        if (c.endsByTheStop) {
            EXPECT_TRUE(stillSending) << "the stop ran only once the camera had stopped sending";
            EXPECT_EQ(*wakesAtEnd, *wakesAtStop) << "a read after the stop";
        }
        EXPECT_EQ(result->outcome, QALDownloadResult::Outcome::transferFailed);
        EXPECT_TRUE(filesLeft().isEmpty());
    }
}

// After a flood the camera falls silent and keeps the connection: the
// receive time-out ends the download, and only once the flood was read to
// its last byte (the silence counts from there, not from the request).
TEST_F(HostileCamera, ReceiveTimeOutFiresAfterAFlood)
{
    // Each piece a whole number of one-byte chunks.
    const QByteArray piece = repeated("1\r\nx\r\n", 64 * 1024);
    const qint64 bodyPerPiece = piece.size() / 6;
    auto pieces = std::make_shared<std::atomic<qint64>>(0);
    fake.rawAnswer["/imager"] = FakeRawAnswer{head("Transfer-Encoding: chunked\r\n"),
                                              [more = endless(piece, 1LL << 40, 1500ms), pieces] {
                                                  QByteArray next = more();
                                                  *pieces += !next.isEmpty();
                                                  return next;
                                              },
                                              FakeRawAnswer::End::hold};
    QALHttpDevice::Options o = options();
    o.download.receive = 300ms;
    auto d = device(o);
    qint64 read = 0;
    const std::optional<QALDownloadResult> r = awaitResult<QALDownloadResult>(
        [&](auto done) {
            d->downLoadFile(photo(), [&read](qint64 got, qint64) { read = got; },
                            std::make_shared<QALHttpCancelHandle>(), done);
        },
        kFloodBound);
    ASSERT_TRUE(r.has_value()) << "the silence after the flood never timed out";
    EXPECT_EQ(r->outcome, QALDownloadResult::Outcome::transferFailed);
    EXPECT_TRUE(log.contains(QStringLiteral("接收超时"))) << log.lines().join("\n").toStdString();
    EXPECT_GT(pieces->load(), 0);
    EXPECT_EQ(read, pieces->load() * bodyPerPiece) << "the time-out fired before the flood was read";
    EXPECT_TRUE(filesLeft().isEmpty());
}

// Answers read whole have a cap on their bytes after decoding and on their
// duration; the memory the program takes for them stays small.
TEST_F(HostileCamera, EndlessAnswersEndWithAnErrorAndTheMemoryBounded)
{
    const QByteArray json = head("Content-Type: application/json\r\n");
    struct Case {
        const char* what;
        QString route;
        QByteArray bytes;
        std::function<QByteArray()> more;
        const char* logText;
        // Only the trickle is meant to reach its time limit: the others get
        // room to reach their size cap on a slow, loaded machine.
        std::chrono::milliseconds whole = 10s;
        // The program stays this long away from its event loop once the
        // answer comes in, as when it is busy drawing.
        std::chrono::milliseconds busy{};
    };
    const QList<Case> cases{
        // The process's peak only grows: the cases that would raise it least
        // come first, so that each of them shows.
        {"album: a gzip bomb", "/v1/album", head("Content-Type: application/json\r\nContent-Encoding: gzip\r\n"),
         gzipBomb(3 << 20), "网络或解析错误: 响应超过大小上限"},
        {"album: a list of endless blanks", "/v1/album", json + "[", endless(QByteArray(64 * 1024, ' '), 256 << 20),
         "网络或解析错误: 响应超过大小上限"},
        {"album: endless blanks while the program is busy", "/v1/album", json + "[",
         endless(QByteArray(64 * 1024, ' '), 256 << 20), "网络或解析错误: 响应超过大小上限", 10s, 1000ms},
        {"album: a trickle", "/v1/album", json + "[", endless(" ", 1 << 20, 5000ms, 10ms),
         "网络或解析错误: 响应时间超过上限", 600ms},
        // Within the cap, but each byte a level of a parsed tree.
        {"album: nested lists", "/v1/album", json + repeated("[", (2 << 20) - 64), {},
         "解析相册数据失败: JSON 嵌套过深"},
        {"login: endless blanks", "/v1/login", json + "{", endless(QByteArray(64 * 1024, ' '), 256 << 20),
         "登录请求异常: 响应超过大小上限"},
        {"heartbeat: endless blanks", "/v1/heartBeat", json + "{", endless(QByteArray(64 * 1024, ' '), 256 << 20),
         "网络请求异常: 响应超过大小上限"},
    };
    QALHttpDevice::Options o = options();
    o.maxAlbumBytes = 2 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o.album.whole = c.whole;
        log.clear();
        fake.rawAnswer.clear();
        auto answering = std::make_shared<std::atomic<bool>>(false);
        fake.rawAnswer[c.route] = FakeRawAnswer{c.bytes,
                                                [more = c.more, answering] {
                                                    *answering = true;
                                                    return more ? more() : QByteArray();
                                                },
                                                FakeRawAnswer::End::close};
        auto d = device(o);
        const long before = peakRssKiB();
        const auto busy = [&] {
            if (c.busy > 0ms && testsupport::waitFor([&] { return answering->load(); }))
                testsupport::holdWindowThread(c.busy);
        };
        if (c.route == "/v1/album")
            EXPECT_EQ(awaitResult<QList<QALAlbumEntityPtr>>(
                          [&](auto done) {
                              d->queryAlbum(done);
                              busy();
                          },
                          kFloodBound),
                      std::optional<QList<QALAlbumEntityPtr>>(QList<QALAlbumEntityPtr>{}));
        else if (c.route == "/v1/login")
            EXPECT_EQ(awaitResult<bool>([&](auto done) { d->connect(done); }, kFloodBound),
                      std::optional<bool>(false));
        else
            EXPECT_EQ(awaitResult<bool>([&](auto done) { d->heartBeat(done); }, kFloodBound),
                      std::optional<bool>(false));
        EXPECT_LT(peakRssKiB() - before, 64 * 1024);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logText))) << log.lines().join("\n").toStdString();
    }
}

// A size limit that the last small writes run into shows only when the file
// is written out: the download fails and leaves nothing.
TEST_F(HostileCamera, AWriteErrorAtTheEndIsNoSavedFile)
{
    const QByteArray content = repeated("0123456789abcdef", 60000);
    fake.albums.first().files.first().content = content;
    fake.chunkSize = 1000;
    fake.chunkPauseMs = 1;
    auto d = device(options());

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(content.size() - 1);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QALDownloadResult r = download(*d, photo());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
    EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(", ").toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("写入文件失败")));

    // Without the limit the same answer is saved whole.
    fake.chunkSize = 0;
    const QALDownloadResult again = download(*d, photo());
    ASSERT_EQ(again.outcome, QALDownloadResult::Outcome::saved);
    EXPECT_EQ(testsupport::readFile(again.path), content);
}

// Names up to the longest the device list takes can be downloaded: the
// file being written beside the target always has a name that fits.
TEST_F(HostileCamera, LongNamesCanBeDownloaded)
{
    const QString stem = QStringLiteral("20240105_130709_");
    QStringList names;
    for (int bytes = 246; bytes <= 250; ++bytes)
        names << stem + QString(bytes - stem.size(), QLatin1Char('n'));
    names << stem + QString(78, QChar(0x4e2d)); // 16 + 234 bytes
    names << stem + QString(77, QChar(0x4e2d)) + QStringLiteral("ab");

    auto d = device(options());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        fake.albums.first().files = {FakeFile{name, "content of " + name.toUtf8(), {}}};
        const QALDownloadResult r = download(*d, photo(name));
        ASSERT_EQ(r.outcome, QALDownloadResult::Outcome::saved) << r.error.toStdString();
        EXPECT_EQ(testsupport::readFile(r.path), "content of " + name.toUtf8());
        EXPECT_EQ(filesLeft(), QStringList{name + QStringLiteral(".qdat")});
        QFile::remove(r.path);
    }
}
