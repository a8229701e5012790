/*
 * Runs the camera's HTTP client against a fake device on the local machine and checks login, album
 * lists, thumbnails, heartbeats and file downloads. The fixture starts the fake, names it as the
 * current device and points the download setting at a temporary folder; a test then bends the
 * fake's answers, builds a client and turns its callback into a plain return value. Results are
 * judged by the callback's value, the requests the fake recorded, the files on disk and the
 * captured log. Album and thumbnail queries need the user id that a login stores, so most tests of
 * them log in first, while downloads work without it. The last test checks the text helpers
 * without a server.
 */
#include "network_fixture.h"
#include "../files/held_sync.h"

#include "cfg/qal_config.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "network_device/qal_network_text.h"
#include "utils/qal_tr.h"

#include "testsupport/fake_device.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::FakeAlbum;
using testsupport::FakeDevice;
using testsupport::FakeFile;

namespace {

// Repeats A to Z, so a lost or shifted piece shows up in a comparison unless it moves the data by
// a multiple of 26. The byte at index 999 is 'L', as 999 % 26 is 11. A shorter pattern is the
// start of a longer one, which lets a body cut at 500 bytes be compared with pattern(500).
QByteArray pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('A' + i % 26);
    return b;
}

class HttpDevice : public ::testing::Test {
protected:
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns from its
    // function, which a constructor does not allow. A test therefore still runs after a failed
    // start.
    HttpDevice()
    {
        EXPECT_TRUE(fake.start());
        controller.currentDevice.set(QALUdpData{"SN1", "QAL7300", "127.0.0.1"});
        QALConfig::networkLocalPath().set(downloads.path());
        // The space and the ampersand in the album name make a missing escape visible in a request
        // built from it. The first file is large enough to arrive in several pieces; the second
        // has 10 bytes and no thumbnail.
        fake.albums = {
            FakeAlbum{"A B&x", {FakeFile{"20240105_130709_1", pattern(1000), "thumb-1"},
                                FakeFile{"20240105_130709", pattern(10), {}}},
                      "album-thumb"},
        };
    }
    // The setting is reached through a static call and so is not tied to this fixture. The
    // destructor's body runs before the members go, so the setting stops naming the folder while
    // it still exists.
    ~HttpDevice() override { QALConfig::networkLocalPath().set(QString()); }

    // Reads the port when called, so the fake must already be running. Tests that need another
    // bound or hook change the returned copy before they hand it to device().
    QALHttpDevice::Options options() const
    {
        QALHttpDevice::Options o;
        o.port = fake.port();
        o.login = {1000ms, 1000ms, 1000ms};
        o.album = {1000ms, 1000ms, 1000ms};
        o.thumbnail = {1000ms, 1000ms, 1000ms};
        o.download = {1000ms, 1000ms, 1000ms};
        return o;
    }

    // The HTTP client part is set up by an explicit call after construction, so a test that builds
    // QALHttpDevice itself must make that call too. The client gets a bare pointer to the
    // fixture's controller, which outlives it because test locals go before the fixture.
    std::unique_ptr<QALHttpDevice> device(QALHttpDevice::Options o)
    {
        auto d = std::make_unique<QALHttpDevice>(std::move(o), &controller);
        d->_initHttpClient();
        return d;
    }
    std::unique_ptr<QALHttpDevice> device() { return device(options()); }

    // An empty optional becomes false here, so false alone does not prove that the callback ran.
    // Tests that must tell the two apart compare the optional itself, as the heartbeat checks do.
    bool login(QALHttpDevice& d)
    {
        return awaitResult<bool>([&d](auto done) { d.connect(done); }).value_or(false);
    }
    // A refused, invalid or unsent query ends as an empty list as well, which is why callers also
    // look at the log or at the number of requests.
    QList<QALAlbumEntityPtr> albums(QALHttpDevice& d)
    {
        return awaitResult<QList<QALAlbumEntityPtr>>([&d](auto done) { d.queryAlbum(done); }).value_or(QList<QALAlbumEntityPtr>{});
    }
    // Runs one download to its end. If no result comes, the caller gets a default
    // QALDownloadResult.
    QALDownloadResult download(QALHttpDevice& d, const QALPhotoEntityPtr& p, QALHttpCancelHandlePtr cancel = {},
                               std::function<void(qint64, qint64)> progress = {})
    {
        // A caller that wants to cancel passes its own handle and keeps it; the others get a fresh
        // one, so a cancelled handle is not carried from one download to the next by accident.
        if (!cancel)
            cancel = std::make_shared<QALHttpCancelHandle>();
        return awaitResult<QALDownloadResult>([&](auto done) { d.downLoadFile(p, progress, cancel, done); })
            .value_or(QALDownloadResult{});
    }
    // Builds the entity by hand, so a download can be tested without an album query and with names
    // that the album list would leave out. The folder is the type and serial number of the current
    // device joined by a hyphen, the same value the album list is expected to set.
    QALPhotoEntityPtr photo(const QString& album, const QString& name)
    {
        auto p = std::make_shared<QALPhotoEntity>();
        p->deviceFolder = QStringLiteral("QAL7300-SN1");
        p->album = album;
        p->name = name;
        return p;
    }
    // Names on disk are the raw ones: the album "A B&x" keeps its space and ampersand here,
    // although the request path escapes them.
    QString target(const QString& album, const QString& name) const
    {
        return downloads.path() + "/QAL7300-SN1/" + album + "/" + name + ".qdat";
    }
    // Hidden files are listed too, so a partial file left under a name with a leading dot is also
    // found. A folder that does not exist gives an empty list, so the "no file left" checks hold
    // whether or not the folder was created.
    QStringList filesUnder(const QString& dir) const
    {
        QStringList out;
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
            out << fi.fileName();
        return out;
    }

    FakeDevice fake;
    QALNetworkController controller;
    testsupport::TempDir downloads;
    LogCapture log;
};

} // namespace

// Checks one login for each row. Besides the result, it requires that a failed login leaves the
// stored user id alone and that neither the id nor the password reaches the log, on success as on
// failure.
TEST_F(HttpDevice, LoginOutcomes)
{
    struct Case {
        const char* what;
        QString password;
        int status;           // 0: as the fake answers
        QByteArray body;      // empty: as the fake answers
        bool ok;
        const char* logText;
    };
    // 404 and 401 share one message, while 500 is reported as a server error. The last two rows
    // differ in kind: a result given as the text "true" counts as a refusal, but a real true whose
    // data is a number is an answer that cannot be parsed.
    const QList<Case> cases{
        {"good", "pinewalk", 0, {}, true, "登录成功"},
        {"wrong password", "nope", 0, {}, false, "登录失败: 密码错误"},
        {"404", "pinewalk", 404, {}, false, "登录请求失败，状态码: 404"},
        {"401", "pinewalk", 401, {}, false, "登录请求失败，状态码: 401"},
        {"500", "pinewalk", 500, {}, false, "服务器响应错误: 500"},
        {"not JSON", "pinewalk", 0, "<html>", false, "登录响应解析失败"},
        {"a list", "pinewalk", 0, "[true]", false, "登录响应解析失败"},
        {"result as text", "pinewalk", 0, R"({"result":"true","data":"x"})", false, "登录失败: 未知错误"},
        {"data not text", "pinewalk", 0, R"({"result":true,"data":5})", false, "登录响应解析失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the overrides are shared by the rows, so they are emptied first; otherwise a
        // message or status of the row before could decide this one.
        log.clear();
        fake.statusOverride.clear();
        fake.bodyOverride.clear();
        if (c.status)
            fake.statusOverride["/v1/login"] = c.status;
        if (!c.body.isEmpty())
            fake.bodyOverride["/v1/login"] = c.body;
        auto d = device();
        d->devicePassword = c.password;
        // A known id is put in beforehand, so that a failed login which clears or overwrites it is
        // noticed.
        d->userId = QStringLiteral("earlier");
        EXPECT_EQ(login(*d), c.ok);
        EXPECT_EQ(d->userId, c.ok ? fake.userId : QStringLiteral("earlier"));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logText)));
        EXPECT_TRUE(logFreeOf(log, fake.userId));
        EXPECT_TRUE(logFreeOf(log, QStringLiteral("pinewalk")));
    }
    // The requests are not cleared between rows, so the first one belongs to the good login. Its
    // body shows the plain form with the user field ahead of the password.
    const testsupport::FakeRequest& r = fake.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.headers.value("accept"), "application/json");
    EXPECT_EQ(r.body, "user=admin&password=pinewalk");
}

// Sent unescaped, the ampersand would end the field after "p" and the plus would be read as a
// space. The comparison uses the value as the fake decodes it, so it does not depend on which
// escapes the client picks.
TEST_F(HttpDevice, PasswordWithFormCharactersArrivesIntact)
{
    fake.password = QStringLiteral("p&w=1 +%é");
    auto d = device();
    d->devicePassword = fake.password;
    EXPECT_TRUE(login(*d));
    EXPECT_EQ(fake.requests.last().formValue("password"), fake.password);
}

// With no current device there is no address to build a URL from. The callbacks must still answer,
// with false, an empty list or a failed outcome, and the fake must see no request.
TEST_F(HttpDevice, WithoutCurrentDeviceNothingIsSent)
{
    controller.currentDevice.set(std::nullopt);
    auto d = device();
    // An album query without a user id stops before it builds a URL, so an id is set to get the
    // query as far as the missing address.
    d->userId = QStringLiteral("u");
    EXPECT_FALSE(login(*d));
    EXPECT_TRUE(log.contains("登录请求异常"));
    EXPECT_TRUE(albums(*d).isEmpty());
    EXPECT_TRUE(log.contains("网络或解析错误: "));
    EXPECT_EQ(awaitResult<bool>([&d](auto done) { d->heartBeat(done); }), std::optional<bool>(false));
    auto p = photo("A", "20240105_130709");
    EXPECT_EQ(download(*d, p).outcome, QALDownloadResult::Outcome::failed);
    // One line each for the login, the album query, the heartbeat and the download. The direct
    // getUrlStr call comes after this count and is not part of it.
    EXPECT_EQ(log.count("设备IP为空，无法构建URL"), 4);
    EXPECT_EQ(fake.requests.size(), 0);
    EXPECT_EQ(d->getUrlStr("/v1/login"), QString());
}

TEST_F(HttpDevice, QueryParametersAndPathsAreEncoded)
{
    EXPECT_EQ(QALHttpDevice::trimGetParams({}), QString());
    EXPECT_EQ(QALHttpDevice::trimGetParams({{"userId", "7"}, {"album", "A B"}}), "userId=7&album=A%20B");
    // Left as it is, this value would add a second userId parameter and end the query at the '#'.
    // Escaped, it stays a single album value.
    EXPECT_EQ(QALHttpDevice::trimGetParams({{"album", "a&userId=x#y+z"}}), "album=a%26userId%3Dx%23y%2Bz");

    auto d = device();
    EXPECT_EQ(d->getUrlStr("/v1/login"), QStringLiteral("http://127.0.0.1:%1/v1/login").arg(fake.port()));
    EXPECT_EQ(d->getUrlStr("/v1/album?userId=7"), QStringLiteral("http://127.0.0.1:%1/v1/album?userId=7").arg(fake.port()));
    ASSERT_TRUE(login(*d));
    const QList<QALAlbumEntityPtr> list = albums(*d);
    ASSERT_EQ(list.size(), 1);
    // The callback's string is not needed here: the call stores the image in the entity, and that
    // is what is checked below.
    awaitResult<QString>([&](auto done) { d->downAlbumThumbnails(list.first(), done); });
    awaitResult<QString>([&](auto done) { d->downPhotoThumbnails(list.first()->photos.first(), done); });
    EXPECT_EQ(list.first()->thumbnail, std::optional<QByteArray>("album-thumb"));
    EXPECT_EQ(list.first()->photos.first()->thumbnail, std::optional<QByteArray>("thumb-1"));

    // The last two requests are the album thumbnail and then the photo thumbnail, so the album's
    // one is second from the end.
    const testsupport::FakeRequest& thumb = fake.requests.at(fake.requests.size() - 2);
    EXPECT_EQ(thumb.target, "/v1/albumThumbnails?userId=u-4711&album=A%20B%26x");
    EXPECT_EQ(thumb.queryValue("album"), "A B&x");
    EXPECT_EQ(fake.requests.last().queryValue("name"), "20240105_130709_1");

    // The fake's album is renamed so that it can serve the new path. In a path, '#' and '?' would
    // end it and a bare '%' would start an escape, so all of them must arrive encoded.
    fake.albums.first().name = QStringLiteral("A #?%");
    fake.albums.first().files.first().content = "zip";
    EXPECT_EQ(download(*d, photo("A #?%", "20240105_130709_1")).outcome, QALDownloadResult::Outcome::saved);
    EXPECT_EQ(fake.requests.last().target, "/imager/A%20%23%3F%25/20240105_130709_1.qdat");
}

TEST_F(HttpDevice, AlbumListKeepsValidFilesAndSkipsBadNames)
{
    auto d = device();
    EXPECT_TRUE(albums(*d).isEmpty()); // not logged in: nothing is sent
    EXPECT_EQ(fake.requests.size(), 0);

    // The least length of 15 is eight digits for the date, one underscore and six digits for the
    // time. Bad names appear both beside valid ones and alone, to show that a bad file is dropped
    // by itself and that an album goes when none of its files remain.
    fake.albums = {
        FakeAlbum{"day1", {FakeFile{"20240105_130709", {}, {}},        // 15 characters: the least
                           FakeFile{"2024010_13070", {}, {}},          // 14: skipped
                           FakeFile{"2024AB05_130709_1", {}, {}},      // no date: skipped alone
                           FakeFile{"20241305_250709_x", {}, {}},      // month 13, hour 25: roll over
                           FakeFile{QString("20240105_130709\x01"), {}, {}}, // control character
                           FakeFile{"20240105_130709:1", {}, {}}},     // colon
                  {}},
        FakeAlbum{"short", {FakeFile{"2024010_13070", {}, {}}}, {}},  // nothing valid: left out
        FakeAlbum{"..", {FakeFile{"20240105_130709", {}, {}}}, {}},
        FakeAlbum{"a:b", {FakeFile{"20240105_130709", {}, {}}}, {}},
        FakeAlbum{"day2", {FakeFile{"20240229_000000_7", {}, {}}}, {}},
    };
    ASSERT_TRUE(login(*d));
    const QList<QALAlbumEntityPtr> list = albums(*d);
    // Two of the five albums remain. ".." and "a:b" hold a valid file and are still left out,
    // because the album name becomes a folder name on disk.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->name, "day1");
    EXPECT_EQ(list[1]->name, "day2");
    // Of the six files the first and the fourth are kept.
    ASSERT_EQ(list[0]->photos.size(), 2);
    const QALPhotoEntity& first = *list[0]->photos[0];
    EXPECT_EQ(first.name, "20240105_130709");
    EXPECT_EQ(first.time, "2024-01-05 13:07:09.000");
    EXPECT_EQ(first.deviceFolder, "QAL7300-SN1");
    EXPECT_EQ(first.album, "day1");
    EXPECT_EQ(first.status.get(), QALPhotoDownLoadStatus::wait);
    EXPECT_TRUE(first.isVisible.get());
    EXPECT_FALSE(first.isSelected.get());
    // Month 13 of 2024 becomes January 2025, and hour 25 of the 5th becomes 01 on the 6th.
    EXPECT_EQ(list[0]->photos[1]->time, "2025-01-06 01:07:09.000");
    EXPECT_EQ(list[0]->showPhotos.get(), list[0]->photos);
    EXPECT_EQ(fake.requests.last().target, "/v1/album?userId=u-4711");
    // Skipping a bad name is normal work and must not be logged as a parse failure.
    EXPECT_FALSE(log.contains("解析相册数据失败"));
}

// A long album list must not hold the window: it is built on a worker.
TEST_F(HttpDevice, AlbumAnswerIsParsedOffTheCallingThread)
{
    auto d = device();
    ASSERT_TRUE(login(*d));
    QList<QThread*> parsedOn;
    QMutex lock;
    // The probe runs on the parsing thread, hence the lock around the list. It is a static hook
    // holding references to locals of this test, so it must be taken out again before they go; a
    // later parse would otherwise write to dead variables.
    QALHttpDevice::albumParseProbe = [&](QThread* t) {
        QMutexLocker locked(&lock);
        parsedOn << t;
    };
    const QList<QALAlbumEntityPtr> list = albums(*d);
    QALHttpDevice::albumParseProbe = nullptr;
    EXPECT_EQ(list.size(), 1);
    ASSERT_EQ(parsedOn.size(), 1);
    EXPECT_NE(parsedOn[0], QThread::currentThread());
}

TEST_F(HttpDevice, InvalidOrRefusedAlbumAnswers)
{
    struct Case {
        int status;
        QByteArray body;
        bool logged; // "解析相册数据失败"
    };
    const QList<Case> cases{
        {404, {}, false},
        {0, R"({"result":false,"info":"x"})", false},
        {0, R"({"result":true,"data":{}})", true},
        {0, R"({"result":true,"data":[{"name":"a","list":[{"name":"20240105_130709","type":"0"}]}]})", true},
        {0, R"({"result":true,"data":[{"name":"a","list":[{"name":"20240105_130709","type":1.5}]}]})", true},
        {0, R"({"result":true,"data":[{"name":7,"list":[]}]})", true},
        {0, "garbage", true},
    };
    auto d = device();
    ASSERT_TRUE(login(*d));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        log.clear();
        fake.statusOverride.clear();
        fake.bodyOverride.clear();
        if (c.status)
            fake.statusOverride["/v1/album"] = c.status;
        if (!c.body.isEmpty())
            fake.bodyOverride["/v1/album"] = c.body;
        EXPECT_TRUE(albums(*d).isEmpty());
        EXPECT_EQ(log.contains("解析相册数据失败"), c.logged);
    }
    // The garbage body of the last row is dropped first, so that the 500 alone decides this
    // result.
    fake.bodyOverride.clear();
    fake.statusOverride["/v1/album"] = 500;
    EXPECT_TRUE(albums(*d).isEmpty());
    EXPECT_TRUE(log.contains("服务器响应错误: 500"));
    EXPECT_TRUE(logFreeOf(log, fake.userId)); // Qt's error text names the URL
}

TEST_F(HttpDevice, ThumbnailsKeepTheirValueOnRefusalAndAreCapped)
{
    QALHttpDevice::Options o = options();
    o.maxThumbnailBytes = 100;
    auto d = device(o);
    ASSERT_TRUE(login(*d));
    auto a = std::make_shared<QALAlbumEntity>();
    a->name = QStringLiteral("missing");
    // The optional must hold an empty string, which shows that the callback ran although there was
    // no thumbnail to store.
    EXPECT_EQ(awaitResult<QString>([&](auto done) { d->downAlbumThumbnails(a, done); }), std::optional<QString>(""));
    EXPECT_FALSE(a->thumbnail);

    // Over the cap, with or without a declared length: refused, and logged
    // with what it was for and why.
    fake.albums.first().thumbnail = pattern(5000);
    fake.albums.first().files.first().thumbnail = pattern(5000);
    a->name = fake.albums.first().name;
    auto p = photo(a->name, fake.albums.first().files.first().name);
    // With a declared length the excess can be seen in the headers. Without one it only shows
    // while the 5000 bytes are counted against the cap of 100, so both ways are tried.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "no declared length");
        fake.sendContentLength = declared;
        log.clear();
        awaitResult<QString>([&](auto done) { d->downAlbumThumbnails(a, done); });
        awaitResult<QString>([&](auto done) { d->downPhotoThumbnails(p, done); });
        EXPECT_FALSE(a->thumbnail);
        EXPECT_FALSE(p->thumbnail);
        EXPECT_TRUE(log.contains("获取相册缩略图失败: A B&x: 响应超过大小上限"));
        EXPECT_TRUE(log.contains("获取照片缩略图失败: A B&x/20240105_130709_1: 响应超过大小上限"));
    }
}

// No login is needed for it. The answer is false even though the request arrives, so false must
// not be read as a sign that nothing was sent.
TEST_F(HttpDevice, HeartBeatIsSentAndAnswersFalse)
{
    auto d = device();
    EXPECT_EQ(awaitResult<bool>([&d](auto done) { d->heartBeat(done); }), std::optional<bool>(false));
    EXPECT_EQ(fake.count("/v1/heartBeat"), 1);
    EXPECT_EQ(fake.requests.last().method, "POST");
}

TEST_F(HttpDevice, DownloadWithAndWithoutLength)
{
    auto d = device();
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        fake.sendContentLength = withLength;
        // The 1000 bytes go out as 300, 300, 300 and 100 with pauses between them, which gives
        // progress reports a chance to come before the end.
        fake.chunkSize = 300;
        fake.chunkPauseMs = 20;
        QList<QPair<qint64, qint64>> steps;
        const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"), {},
                                             [&steps](qint64 got, qint64 total) { steps << qMakePair(got, total); });
        ASSERT_EQ(r.outcome, QALDownloadResult::Outcome::saved);
        EXPECT_EQ(r.path, target("A B&x", "20240105_130709_1"));
        EXPECT_EQ(testsupport::readFile(r.path), pattern(1000));
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last().first, 1000);
        for (const auto& [got, total] : steps) {
            // Without a length only the last report (the whole body) knows the total.
            if (withLength) {
                EXPECT_EQ(total, 1000);
            } else if (got < 1000) {
                // Accepts 0 as well as a negative number as "total unknown".
                EXPECT_LE(total, 0);
            }
        }
        // The second pass finds the file of the first and must replace it, so a single name is
        // expected both times and no partial file beside it.
        EXPECT_EQ(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x"), QStringList{"20240105_130709_1.qdat"});
    }
}

// Interim answers before the final one are read past: 100 Continue on every
// path, any interim answer on the streamed file's own socket (the access
// manager of the form posts and short reads skips 100 only).
TEST_F(HttpDevice, InterimAnswersAreReadPast)
{
    struct Case {
        const char* what;
        QByteArray interim;
        bool everyPath;
    };
    const QList<Case> cases{
        {"100", "HTTP/1.1 100 Continue\r\n\r\n", true},
        {"100 twice", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX-A: b\r\n\r\n", true},
        {"102 and 103", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool chunked : {false, true}) {
            SCOPED_TRACE(chunked);
            fake.chunked = chunked;
            auto d = device();
            d->devicePassword = fake.password;
            // Rows that do not hold for the access manager get plain answers up to the thumbnail;
            // the interim answer is switched on just before the download. The assignment also
            // clears what the pass before left in the fake.
            fake.interim = c.everyPath ? c.interim : QByteArray();
            ASSERT_TRUE(login(*d));
            const QList<QALAlbumEntityPtr> list = albums(*d);
            ASSERT_EQ(list.size(), 1);
            awaitResult<QString>([&](auto done) { d->downAlbumThumbnails(list.first(), done); });
            EXPECT_EQ(list.first()->thumbnail, std::optional<QByteArray>("album-thumb"));
            fake.interim = c.interim;
            const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"));
            ASSERT_EQ(r.outcome, QALDownloadResult::Outcome::saved) << r.error.toStdString();
            EXPECT_EQ(testsupport::readFile(r.path), pattern(1000));
        }
    }
}

TEST_F(HttpDevice, FailedDownloadsLeaveNoFile)
{
    struct Case {
        const char* what;
        std::function<void(FakeDevice&)> setUp;
        const char* logText;
        // Long enough for an answer on a busy machine, but for the stall.
        std::chrono::milliseconds receive = 10s;
    };
    // The stall row waits 300 ms for headers that are held back for 1500 ms. The log gives whole
    // seconds, so its bound is printed as 0.
    const QList<Case> cases{
        {"dropped mid-body", [](FakeDevice& f) { f.dropAfterBytes = 400; }, "连接错误: "},
        {"404", [](FakeDevice& f) { f.statusOverride["/imager"] = 404; }, "服务器响应错误: 404"},
        {"401", [](FakeDevice& f) { f.statusOverride["/imager"] = 401; }, "服务器响应错误: 401"},
        {"500", [](FakeDevice& f) { f.statusOverride["/imager"] = 500; }, "服务器响应错误: 500"},
        {"stalls", [](FakeDevice& f) { f.headerDelayMs = 1500; }, "接收超时 (0秒)", 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        FakeDevice& f = fake;
        // Puts back the settings that the rows change, since one fake serves them all and a
        // leftover delay or cut would spoil the next row.
        f.dropAfterBytes = -1;
        f.headerDelayMs = 0;
        f.statusOverride.clear();
        c.setUp(f);
        QALHttpDevice::Options o = options();
        o.download.receive = c.receive;
        auto d = device(o);
        // An earlier copy stays as it was; nothing of the failed transfer is left.
        ASSERT_TRUE(testsupport::writeFile(target("A B&x", "20240105_130709_1"), "old"));
        const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"));
        EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
        EXPECT_TRUE(r.path.isEmpty());
        // The listing must hold just the old copy, which also shows that no partial file stayed
        // beside it.
        EXPECT_EQ(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x"), QStringList{"20240105_130709_1.qdat"});
        EXPECT_EQ(testsupport::readFile(target("A B&x", "20240105_130709_1")), "old");
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logText)));
    }
}

// A camera that keeps its connections open and breaks each body off halfway:
// only a body whose end is known to have arrived is saved.
TEST_F(HttpDevice, CutOffBodiesAreFailedAndLeaveNoFile)
{
    // The flags say whether a length is declared, whether the body is chunked, whether it is cut
    // at 500 bytes, and whether the cut is a reset instead of a clean close. The reset flag
    // matters only together with a cut.
    struct Case {
        const char* what;
        bool length, chunked, cut, reset;
        bool saved;
    };
    const QList<Case> cases{
        {"length, clean close", true, false, true, false, false},
        {"length, reset", true, false, true, true, false},
        {"chunked, clean close", false, true, true, false, false},
        {"chunked, reset", false, true, true, true, false},
        {"no length, reset", false, false, true, true, false},
        // Nothing tells a clean close from the end of such a body.
        {"no length, clean close", false, false, true, false, true},
        {"chunked, whole", false, true, false, false, true},
        {"length, whole", true, false, false, false, true},
    };
    fake.keepAlive = true;
    // The cut at 500 bytes falls at the end of the second piece of 250 and not inside one, so the
    // data received so far looks complete in itself.
    fake.chunkSize = 250;
    fake.chunkPauseMs = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.sendContentLength = c.length;
        fake.chunked = c.chunked;
        fake.dropAfterBytes = c.cut ? 500 : -1;
        fake.dropByReset = c.reset;
        auto d = device();
        ASSERT_TRUE(login(*d));
        const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"));
        const QStringList files = filesUnder(downloads.path() + "/QAL7300-SN1/A B&x");
        if (c.saved) {
            EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::saved);
            EXPECT_EQ(files, QStringList{"20240105_130709_1.qdat"});
            EXPECT_EQ(testsupport::readFile(r.path), c.cut ? pattern(500) : pattern(1000));
            // Removed so that the listing of a later row shows its own result and not this file.
            QFile::remove(r.path);
        } else {
            EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
            EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
        }
    }

    // The answers read through the access manager are held to their length too.
    fake.chunked = false;
    fake.sendContentLength = true;
    fake.dropByReset = false;
    // The login that follows must still pass with this setting, whereas the thumbnail of 1000
    // bytes is broken off halfway and must not be stored.
    fake.dropAfterBytes = 500;
    fake.albums.first().files.first().thumbnail = pattern(1000);
    auto d = device();
    ASSERT_TRUE(login(*d));
    auto p = photo("A B&x", "20240105_130709_1");
    awaitResult<QString>([&](auto done) { d->downPhotoThumbnails(p, done); });
    EXPECT_FALSE(p->thumbnail);
}

// Cancelling from inside the progress callback ends the download as a failed transfer, but as the
// user's own choice it must leave no line about a timeout, an error or an exception.
TEST_F(HttpDevice, CancelLeavesNoFileAndNoLogLine)
{
    fake.chunkSize = 100;
    fake.chunkPauseMs = 30;
    auto d = device();
    auto cancel = std::make_shared<QALHttpCancelHandle>();
    const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"), cancel,
                                         [&cancel](qint64 got, qint64) {
                                             // Uses >= because one report may cover several pieces
                                             // and step over exactly 200.
                                             if (got >= 200)
                                                 cancel->cancel();
                                         });
    EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
    EXPECT_TRUE(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x").isEmpty());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("超时") || line.contains("错误") || line.contains("异常")) << line.toStdString();

    // A handle cancelled before the start sends nothing.
    const int before = fake.requests.size();
    EXPECT_EQ(download(*d, photo("A B&x", "20240105_130709"), cancel).outcome,
              QALDownloadResult::Outcome::transferFailed);
    EXPECT_EQ(fake.requests.size(), before);
}

TEST_F(HttpDevice, ExistingFileIsReplaced)
{
    auto d = device();
    // The old text is longer than the new 10 bytes, so writing over it without cutting it off
    // would leave a tail that the comparison finds.
    ASSERT_TRUE(testsupport::writeFile(target("A B&x", "20240105_130709"), "an older, longer copy of the file"));
    const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709"));
    ASSERT_EQ(r.outcome, QALDownloadResult::Outcome::saved);
    EXPECT_EQ(testsupport::readFile(r.path), pattern(10));
}


// The sync of a large file on a slow drive must not hold the window: the
// download lands on a worker while the window's thread runs on, and it is
// told saved or failed only once it has landed.
TEST_F(HttpDevice, ADownloadLandsOffTheWindowsThreadAndIsToldOnlyAfter)
{
    auto d = device();
    const QString file = target("A B&x", "20240105_130709_1");
    struct Case {
        const char* what;
        int syncError;
        QALDownloadResult::Outcome outcome;
    };
    for (const Case& c : {Case{"landed", 0, QALDownloadResult::Outcome::saved},
                          Case{"the drive fills up at the sync", ENOSPC, QALDownloadResult::Outcome::transferFailed}}) {
        SCOPED_TRACE(c.what);
        // The first row leaves a saved file, which would break the check of the second that
        // nothing exists before the sync is done.
        QFile::remove(file);
        // Holds the sync of the file with this name until release(), which then ends it with the
        // given error, or with success for 0. It is made anew for each row, so the counts start
        // over.
        HeldSync drive(QStringLiteral("20240105_130709_1"), c.syncError);
        std::optional<QALDownloadResult> result;
        // The download() helper is not used because it waits for the result, and here the test
        // must act while the sync is still held.
        d->downLoadFile(photo("A B&x", "20240105_130709_1"), {}, std::make_shared<QALHttpCancelHandle>(),
                        [&result](const QALDownloadResult& r) { result = r; });
        ASSERT_TRUE(testsupport::waitFor([&] { return drive.syncs() > 0; }));
        bool ticked = false;
        // A timer of zero fires only when this thread's event loop gets to run, so it shows that
        // the thread is free during the held sync.
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        EXPECT_TRUE(testsupport::waitFor([&] { return ticked; })) << "the window's thread is held";
        EXPECT_FALSE(result.has_value()) << "told before the file landed";
        // The final name must not appear before the sync has ended, so nobody can find a file
        // there that is not yet safely on the drive.
        EXPECT_FALSE(QFile::exists(file));
        drive.release();
        ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
        EXPECT_NE(drive.syncedOn(), QThread::currentThread());
        EXPECT_EQ(result->outcome, c.outcome);
        if (c.syncError) {
            EXPECT_TRUE(result->error.contains(qalTr("磁盘空间不足："))) << result->error.toStdString();
            EXPECT_TRUE(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x").isEmpty());
        } else {
            EXPECT_EQ(result->path, file);
            EXPECT_EQ(testsupport::readFile(file), pattern(1000));
        }
    }
}

TEST_F(HttpDevice, DownloadStopsWhenTheDiskFillsUp)
{
    QALHttpDevice::Options o = options();
    // Free space equal to the file's own 1000 bytes is still refused. A check that merely asked
    // whether the length fits would let this download through.
    o.freeBytes = [](const QString&) -> qint64 { return 1000; };
    auto d = device(o);
    const QALDownloadResult r = download(*d, photo("A B&x", "20240105_130709_1"));
    EXPECT_EQ(r.outcome, QALDownloadResult::Outcome::transferFailed);
    EXPECT_EQ(r.error, "可用磁盘空间不足");
    EXPECT_TRUE(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x").isEmpty());
    EXPECT_TRUE(log.contains("可用磁盘空间不足"));
}

// The refusal of the first chunk ends the transfer inside the reply's own
// signal; the answer deletes the client, and with it the reply.
TEST_F(HttpDevice, AnAnswerThatDeletesTheClientEndsCleanly)
{
    QALHttpDevice::Options o = options();
    o.freeBytes = [](const QString&) -> qint64 { return 1000; };
    std::unique_ptr<QALHttpDevice> d = device(o);
    // The access manager is a child of the client, and the QPointer turns null when it is
    // destroyed. That shows the client's network objects are really gone and not just the outer
    // pointer.
    QPointer<QNetworkAccessManager> client = d->findChild<QNetworkAccessManager*>();
    std::optional<QALDownloadResult> result;
    d->downLoadFile(photo("A B&x", "20240105_130709_1"), {}, std::make_shared<QALHttpCancelHandle>(),
                    [&](const QALDownloadResult& r) {
                        // The result is copied before the reset, as the reference may point into
                        // something the client owns.
                        result = r;
                        d.reset();
                    });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, QALDownloadResult::Outcome::transferFailed);
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(client.isNull());
    EXPECT_TRUE(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x").isEmpty());
}

TEST_F(HttpDevice, UnsafeNamesAndMissingFoldersAreRefusedBeforeSending)
{
    auto d = device();
    // The NUL name is built with an explicit length, since it would otherwise end after the "x".
    // The last name has 251 characters, which with ".qdat" makes 256 bytes, one more than the 255
    // that common file systems allow.
    const QList<QALPhotoEntityPtr> bad{photo("..", "20240105_130709"), photo("a/b", "20240105_130709"),
                                       photo("A", "../20240105_130709"), photo("A", QString::fromLatin1("x\0y", 3)),
                                       photo("A", QString(251, QLatin1Char('n')))};
    for (const auto& p : bad)
        EXPECT_EQ(download(*d, p).outcome, QALDownloadResult::Outcome::failed);
    auto other = photo("A", "20240105_130709");
    other->deviceFolder = QStringLiteral("..");
    EXPECT_EQ(download(*d, other).outcome, QALDownloadResult::Outcome::failed);

    // The download folder itself must exist already. The client makes the folders below it but
    // refuses to create a missing root.
    QALConfig::networkLocalPath().set(downloads.path() + "/missing");
    EXPECT_EQ(download(*d, photo("A", "20240105_130709")).outcome, QALDownloadResult::Outcome::failed);
    EXPECT_FALSE(QDir(downloads.path() + "/missing").exists());
    // Covers all the refusals above: the names and the folder are checked before the camera is
    // asked for anything.
    EXPECT_EQ(fake.requests.size(), 0);
}

TEST_F(HttpDevice, SlowHeadersTimeOutWithoutTheSessionIdInTheLog)
{
    auto d = device();
    ASSERT_TRUE(login(*d));
    // Set after the login, so the first client gets its id quickly. The second one, with bounds of
    // 200 ms, could not log in against a pause of 1500 ms and is given that id directly.
    fake.headerDelayMs = 1500;
    QALHttpDevice::Options o = options();
    o.album.receive = 200ms;
    o.login = {200ms, 200ms, 200ms};
    auto slow = device(o);
    slow->userId = d->userId;
    EXPECT_TRUE(albums(*slow).isEmpty());
    EXPECT_TRUE(log.contains("接收超时 (0秒)"));
    EXPECT_FALSE(login(*slow));
    // The login body went out, so the connection stood: the wait is for the answer.
    EXPECT_EQ(log.count("接收超时 (0秒)"), 2);
    EXPECT_TRUE(logFreeOf(log, fake.userId));
}

// The login's body and its answer pass through the window's thread: a window
// held past the bound (a long render) is no silent camera, while a camera that
// is silent still fails in time.
TEST_F(HttpDevice, AWindowHeldPastTheBoundIsNoSilentCamera)
{
    // A pause of 0 means the answer arrives while the window is held and must be accepted. With
    // 60000 the camera stays silent far beyond the bound, and the login must fail with a timeout.
    for (const int headerDelayMs : {0, 60000}) {
        SCOPED_TRACE(headerDelayMs);
        fake.headerDelayMs = headerDelayMs;
        log.clear();
        auto d = device();
        const std::optional<bool> ok = awaitResult<bool>(
            [&d](auto done) {
                d->connect(done);
                // The hold starts right after the request is begun and lasts 1500 ms, longer than
                // the bounds of 1000 ms in options().
                testsupport::holdWindowThread(std::chrono::milliseconds(1500));
            });
        EXPECT_EQ(ok, std::optional<bool>(headerDelayMs == 0)) << log.lines().join("\n").toStdString();
        EXPECT_EQ(log.contains("超时"), headerDelayMs > 0);
    }
}

TEST_F(HttpDevice, ClientGoneWhileRequestsRunAnswersNothing)
{
    fake.headerDelayMs = 300;
    fake.chunkSize = 100;
    fake.chunkPauseMs = 50;
    // Lives outside the inner block because the callbacks refer to it, and a late one would come
    // after the client is gone.
    int answers = 0;
    {
        auto d = device();
        // The id is set by hand instead of by a login, so that the three requests counted below
        // are exactly the three started here.
        d->userId = fake.userId;
        d->connect([&answers](bool) { ++answers; });
        d->queryAlbum([&answers](const QList<QALAlbumEntityPtr>&) { ++answers; });
        d->downLoadFile(photo("A B&x", "20240105_130709_1"), {}, std::make_shared<QALHttpCancelHandle>(),
                        [&answers](const QALDownloadResult&) { ++answers; });
        // Leaving the block before the requests have arrived would only test requests that were
        // not sent yet.
        ASSERT_TRUE(testsupport::waitFor([this] { return fake.requests.size() == 3; }));
    }
    // Nothing to wait for: the time in which the answers would have come
    // (the camera's pause of 300 ms, then its chunks).
    testsupport::stillAfter(std::chrono::milliseconds(int(testsupport::buildBoundMs(1000))));
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(filesUnder(downloads.path() + "/QAL7300-SN1/A B&x").isEmpty());
}

TEST_F(HttpDevice, RefusedConnectionIsAConnectionError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QALHttpDevice::Options o = options();
    // Port 0 lets the system pick a free port. The number must be read before close(), because a
    // server that is not listening reports 0; after that nothing accepts connections there.
    o.port = closed.serverPort();
    closed.close();
    auto d = device(o);
    EXPECT_FALSE(login(*d));
    EXPECT_TRUE(log.contains("连接错误: "));
}

// The helpers are static and need neither the fake nor the fixture. Log text loses its URL
// queries, where the user id travels, and its control characters, so that one message stays on one
// line.
TEST(NetworkText, LogFormsAndChecks)
{
    EXPECT_EQ(QALNetworkText::stripUrlQueries("Error transferring http://127.0.0.1:9999/v1/album?userId=abc - x"),
              "Error transferring http://127.0.0.1:9999/v1/album - x");
    EXPECT_EQ(QALNetworkText::logSafe("a\nb\x01", 10), "a\\nb\\x01");
    // The three dots come on top of the limit, so the result may be longer than the number passed.
    EXPECT_EQ(QALNetworkText::logSafe("abcdef", 3), "abc...");
    EXPECT_TRUE(QALNetworkText::isIpv4Literal("192.168.1.20"));
    // Refuses a missing part, a leading zero, a path, an IPv6 form, empty text and a leading
    // space.
    for (const char* ip : {"1.2.3", "01.2.3.4", "evil/x", "::1", "", " 1.2.3.4"})
        EXPECT_FALSE(QALNetworkText::isIpv4Literal(ip)) << ip;
    EXPECT_TRUE(QALNetworkText::isPlainComponent(QStringLiteral("相册 1")));
    for (const char* n : {"", ".", "..", "a/b", "a\\b", "a:b", "a\tb"})
        EXPECT_FALSE(QALNetworkText::isPlainComponent(n)) << n;
    // The limit counts UTF-8 bytes and not characters; 86 characters alone would be far below it.
    EXPECT_FALSE(QALNetworkText::isPlainComponent(QString(86, QChar(0x4e2d)))); // 258 bytes
}
