#include "network_fixture.h"
#include "testsupport/picture_craft.h"

#include "pages/workpage/import/qal_datalist_thumbnail_cache.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/qal_word_route.h"
#include "utils/picture/qal_picture_reader.h"

#include "testsupport/loop_gap.h"
#include "testsupport/qt_try.h"
#include "testsupport/temp_dir.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QByteArray plainPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 80, 120));
    return craft::encoded(image, "JPEG");
}

// Holds every decode in the hook until let go, and notes where it ran.
struct HeldDecodes {
    std::atomic<int> entered{0};
    std::atomic<bool> letGo{false};
    std::atomic<QThread*> thread{nullptr};
    HeldDecodes()
    {
        QALPictureReader::setDecodeHookForTesting([this] {
            thread = QThread::currentThread();
            ++entered;
            while (!letGo)
                testsupport::slowWork(std::chrono::milliseconds(1));
        });
    }
    ~HeldDecodes()
    {
        letGo = true;
        testsupport::drainPool(*QALPictureReader::pool());
        QALPictureReader::setDecodeHookForTesting({});
    }
};

} // namespace

// Tiles and cards decode on the pictures' own pool: never on the calling
// (window) thread, never on the global pool that the import's unzip shares;
// two at a time at most, and a decode whose context went is dropped.
TEST(PictureReader, DecodesRunOnTheirOwnPoolAndDropWhatIsGone)
{
    testsupport::TempDir dir;
    const QString path = dir.file("photo.jpg");
    ASSERT_TRUE(testsupport::writeFile(path, plainPhoto(640, 480)));
    EXPECT_LE(QALPictureReader::pool()->maxThreadCount(), 2);
    EXPECT_NE(QALPictureReader::pool(), QThreadPool::globalInstance());

    auto held = std::make_unique<HeldDecodes>();
    const int decodedBefore = QALPictureReader::decodeCount();
    QObject kept;
    auto gone = std::make_unique<QObject>();
    QList<QSize> delivered;
    QThread* deliveredOn = nullptr;
    const auto note = [&](const QImage& image, const QString&) {
        delivered << image.size();
        deliveredOn = QThread::currentThread();
    };
    for (int i = 0; i < 2; ++i)
        QALPictureReader::readLater(path, QSize(160, 120), QALPictureBudget::tile(), &kept, note);
    int goneCalls = 0;
    QALPictureReader::readLater(path, QSize(160, 120), QALPictureBudget::tile(), gone.get(),
                                [&goneCalls](const QImage&, const QString&) { ++goneCalls; });
    TRY_ASSERT_EQ(held->entered.load(), 2);
    // Both held decodes run on the pictures' pool, the global one is idle.
    EXPECT_EQ(QALPictureReader::pool()->activeThreadCount(), 2);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_NE(held->thread.load(), QThread::currentThread());
    gone.reset();
    held->letGo = true;
    TRY_ASSERT_EQ(delivered.size(), 2);
    testsupport::drainPool(*QALPictureReader::pool());
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (QList<QSize>{QSize(160, 120), QSize(160, 120)}));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(QALPictureReader::decodeCount() - decodedBefore, 2); // the third never started
    held.reset();
}

// A data list tile shows its placeholder until its picture comes; a refused
// picture keeps the placeholder, is told once in the log with the file and
// why, and is not read again.
TEST(PictureReader, TilesWaitForTheirPictureAndARefusalIsToldOnce)
{
    LogCapture log;
    QALThumbnailCache::clear();
    testsupport::TempDir dir;
    const QString plain = dir.file("a/.thumbnail.jpg");
    const QString hostile = dir.file("b/.thumbnail.jpg");
    ASSERT_TRUE(testsupport::writeFile(plain, plainPhoto(800, 600)));
    ASSERT_TRUE(testsupport::writeFile(hostile, craft::png(20000, 20000, 8, 0, false, {}, craft::zlib("x"))));
    QObject card;
    const QSize tile(120, 90);
    int ready = 0;
    bool pending = false;
    EXPECT_TRUE(QALThumbnailCache::cover(plain, tile, &card, [&ready] { ++ready; }, &pending).isNull());
    EXPECT_TRUE(pending);
    EXPECT_TRUE(QALThumbnailCache::cover(hostile, tile, &card, [&ready] { ++ready; }, &pending).isNull());
    EXPECT_TRUE(pending);
    TRY_ASSERT_EQ(ready, 2);
    EXPECT_EQ(QALThumbnailCache::cover(plain, tile, &card, {}, &pending).size(), tile);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(QALThumbnailCache::cover(hostile, tile, &card, {}, &pending).isNull());
    EXPECT_FALSE(pending);
    EXPECT_EQ(log.count(hostile), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("64 Mpx: 20000x20000")));
    EXPECT_FALSE(log.contains(plain));
    QALThumbnailCache::clear();
}

// An export whose picture is refused names the record at its end, as it
// names a picture that is missing, rather than a plain success.
TEST(PictureReader, AnExportNamesTheRecordOfARefusedPicture)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("fine.jpg"), plainPhoto(64, 48)));
    ASSERT_TRUE(testsupport::writeFile(dir.file("huge.jpg"), craft::announcing(plainPhoto(64, 48), 16000, 16000)));
    ASSERT_TRUE(testsupport::writeFile(dir.file("posing.jpg"), craft::png(20000, 20000, 8, 0, false, {}, craft::zlib("x"))));
    const QalWordInfo info(Settings("", "", "", "", "", false, "", ""),
                           {TemplatePageList({Image(170, "image1", dir.file("fine.jpg"), 300),
                                              Image(170, "image2", dir.file("huge.jpg"), 300)},
                                             {}, {}, {Text("fileName", "Record 1")}, TemplatePageType::base),
                            TemplatePageList({Image(390, "irImage", dir.file("posing.jpg"), 300)}, {}, {},
                                             {Text("fileName", "Record 2")}, TemplatePageType::ir)});
    EXPECT_EQ(QALWordRoute::missingPictures(info), (QStringList{"Record 1 (图片)", "Record 2 (红外图像)"}));
}

// A photo tagged to stand on its side (orientation 6: a quarter turn
// clockwise) stands so on the report card, in the data list's tile and in the
// export's picture alike, and the documents are told its size so turned.
TEST(PictureReader, ATaggedPhotoStandsTheSameWayOnEveryUse)
{
    // As stored: red on the left, blue on the right; stood up: red on top.
    QImage stored(96, 48, QImage::Format_RGB32);
    stored.fill(qRgb(0, 0, 255));
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width() / 2; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    testsupport::TempDir dir;
    const QString path = dir.file("photo.jpg");
    ASSERT_TRUE(testsupport::writeFile(path, craft::withOrientation(craft::encoded(stored, "JPEG"), 6)));
    // Sampled left of the middle: as stored, both would be red.
    const auto standsUp = [](const QImage& image) {
        const QColor top = image.pixelColor(image.width() * 3 / 10, image.height() / 5);
        const QColor bottom = image.pixelColor(image.width() * 3 / 10, image.height() * 4 / 5);
        return top.red() > 200 && top.blue() < 60 && bottom.blue() > 200 && bottom.red() < 60;
    };

    QALAcousticPhotoWidget card(path, nullptr);
    card.resize(100, 100);
    TRY_ASSERT_TRUE(card.hasPhoto());
    EXPECT_TRUE(standsUp(card.grab().toImage())) << "report card";

    QALThumbnailCache::clear();
    QObject list;
    int ready = 0;
    QALThumbnailCache::cover(path, QSize(60, 60), &list, [&ready] { ++ready; });
    TRY_ASSERT_EQ(ready, 1);
    const QPixmap tile = QALThumbnailCache::cover(path, QSize(60, 60), &list, {});
    ASSERT_FALSE(tile.isNull());
    EXPECT_TRUE(standsUp(tile.toImage())) << "data list tile";
    QALThumbnailCache::clear();

    QALPdfPhotoView exported(path);
    exported.resize(100, 100);
    TRY_ASSERT_TRUE(exported.isSettled());
    EXPECT_TRUE(standsUp(exported.grab().toImage())) << "export";

    EXPECT_EQ(QALPictureReader::shownSizeOfFile(path, QALPictureBudget::page()), QSize(48, 96));
}

// Two decodes that would together hold more memory than the largest one a
// use allows take turns; a small decode meanwhile goes on at once.
TEST(PictureReader, LargeDecodesTakeTurnsAndSmallOnesPass)
{
    // 16-bit RGBA of 8192x8192 as a tile: read whole, then converted to be scaled.
    const QByteArray large = craft::png(8192, 8192, 16, 6, false, {}, craft::zlib("x"));
    const QALPictureBudget budget = QALPictureBudget::tile();
    const QALPictureHeader header = QALPictureReader::header(large, budget, QSize(160, 130));
    ASSERT_TRUE(header.ok()) << header.refusal.toStdString();
    ASSERT_GT(2 * header.decodeBytes, QALPictureBudget::page().maxDecodeBytes);
    const QByteArray small = plainPhoto(640, 480);

    auto held = std::make_unique<HeldDecodes>();
    std::vector<std::thread> decodes;
    struct Joined {
        std::unique_ptr<HeldDecodes>& held;
        std::vector<std::thread>& decodes;
        ~Joined()
        {
            if (held)
                held->letGo = true;
            for (std::thread& t : decodes)
                t.join();
        }
    } joined{held, decodes};
    const auto decodeAside = [&](const QByteArray& bytes) {
        decodes.emplace_back([bytes, budget] { QALPictureReader::decode(bytes, QSize(160, 130), budget); });
    };
    const int waitingBefore = QALPictureReader::decodesWaitingForMemory();
    decodeAside(large);
    TRY_ASSERT_EQ(held->entered.load(), 1);
    decodeAside(large);
    TRY_ASSERT_EQ(QALPictureReader::decodesWaitingForMemory(), waitingBefore + 1);
    decodeAside(small);
    TRY_ASSERT_EQ(held->entered.load(), 2);
    EXPECT_EQ(QALPictureReader::decodesWaitingForMemory(), waitingBefore + 1);
    // The first gives its memory back: the second goes on.
    held->letGo = true;
    TRY_ASSERT_EQ(held->entered.load(), 3);
    TRY_ASSERT_EQ(QALPictureReader::decodesWaitingForMemory(), waitingBefore);
}

namespace {

// Half noise, half a smooth ramp: long codes and runs of empty blocks.
QImage paddingTwinPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = x < width / 2 ? qRgb(int(state >> 24), int(state >> 16) & 0xFF, int(state >> 8) & 0xFF)
                                    : qRgb(x * 255 / width, y * 255 / height, 128);
        }
    }
    return image;
}

// `count` bytes of stuffed 0xFF bytes (0xFF 0x00) after the last block of
// a JPEG's last scan: data to a decoder, which reads through them.
QByteArray stuffedAfterLastBlock(const QByteArray& jpeg, qint64 count)
{
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + QByteArray("\xFF\x00", 2).repeated(int(count / 2)) + jpeg.mid(end);
}

struct PaddedRead {
    QALPictureHeader header, seen, twinHeader, twinSeen;
    QString refusal;
    bool decoded = false;
};

} // namespace

// A photo whose last block is followed by megabytes of stuffed bytes: its
// header and its decode give one answer, and both cost a small multiple of
// what its twin without them does (its blocks walked, and what is passed
// over past them bounded), whatever the padding. Read off the window's thread.
TEST(PictureReader, APaddedPhotoCostsItsHeaderWhatItCostsItsDecode)
{
    struct Row {
        const char* what;
        bool progressive;
        qint64 padding;
        bool read;
    };
    const Row rows[] = {
        {"8 MB of stuffed bytes after the last block", false, 8 << 20, false},
        {"the same, progressive", true, 8 << 20, false},
        {"32 KB of them: read, as a decoder passes over them", false, 32 << 10, true},
    };
    const QSize shown(160, 120);
    const QALPictureBudget budget = QALPictureBudget::tile();
    // 1600x1200 at 4:2:0: 45,000 blocks, whose coded data may take 11 MB.
    constexpr qint64 blocks = 100 * 75 * 6;
    // Two 1600x1200 photos, each encoded, read whole and read padded with
    // megabytes, under the address checker.
    constexpr testsupport::WaitBound kPaddedRowBound = testsupport::buildBound().times(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PaddedRead r;
        const QFuture<void> done = QtConcurrent::run([&] {
            const QByteArray twin = craft::encoded(paddingTwinPicture(1600, 1200), "JPEG", row.progressive);
            const QByteArray padded = stuffedAfterLastBlock(twin, row.padding);
            r.twinHeader = QALPictureReader::header(twin, budget, shown);
            QALPictureReader::decode(twin, shown, budget, nullptr, &r.twinSeen);
            r.header = QALPictureReader::header(padded, budget, shown);
            r.decoded = !QALPictureReader::decode(padded, shown, budget, &r.refusal, &r.seen).isNull();
        });
        TRY_ASSERT_TRUE(done.isFinished(), kPaddedRowBound);
        ASSERT_TRUE(r.twinHeader.ok()) << r.twinHeader.refusal.toStdString();
        ASSERT_GT(r.twinHeader.scanBytesRead, 0);
        EXPECT_EQ(r.decoded, row.read) << r.refusal.toStdString();
        EXPECT_EQ(r.header.ok(), r.decoded) << r.header.refusal.toStdString();
        EXPECT_EQ(r.header.refusal.toStdString(), r.refusal.toStdString());
        if (!row.read) {
            EXPECT_EQ(QALPictureReader::refusalInWords(r.refusal),
                      QALPictureReader::refusalInWords(QStringLiteral("JPEG 扫描数据超出其尺寸所需")));
        }
        // The twin's data walked, and looked at unwalked past it as far as
        // may be handed so (four times what was walked, and 16 bytes a
        // block), then past the last block as far as a decoder's fill bytes go.
        const qint64 bound = 6 * r.twinSeen.scanBytesRead + 16 * blocks + (64 << 10);
        EXPECT_LE(r.header.scanBytesRead, bound) << "twin: " << r.twinHeader.scanBytesRead;
        EXPECT_LE(r.seen.scanBytesRead, bound) << "twin: " << r.twinSeen.scanBytesRead;
        EXPECT_EQ(r.header.scanBytesRead, r.seen.scanBytesRead);
    }
}
