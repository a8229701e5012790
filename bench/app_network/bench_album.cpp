// Thumbnails that a hostile device may send, each under 4 MiB, decoded as
// the tiles do, against a plain photo of the same size. A device's album of
// 195,000 files (an answer within the 8 MiB cap) read
// into entities, against copying its bytes; and the download dialog shown
// for 100,000 files, against the same dialog for 100. The work of the album
// runs off the event loop; the dialog's stays on it, so its figure is what
// the user waits for.
#include "network_device/qal_album_entity.h"
#include "network_device/qal_download_photo_widget.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "utils/qal_import_result.h"
#include "utils/qal_thumbnail_image.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QListView>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"
#include "../common/bench_widgets_main.h"

#include <cstring>
#include <memory>

namespace {

// The gate's single run checks the steps with a tenth of the files.
int albumFiles() { return tarvikBenchOnce() ? 19500 : 195000; }
int dialogFiles() { return tarvikBenchOnce() ? 10000 : 100000; }

// {"result":true,"data":[{"name":"Album 1","list":[{"name":"20240105_130709_000001","type":0},...]},...]}
const QByteArray& albumAnswer()
{
    static const QByteArray answer = [] {
        QByteArray out = R"({"result":true,"data":[)";
        const int files = albumFiles(), albums = 13;
        for (int a = 0; a < albums; ++a) {
            out += (a ? "," : "") + QByteArray(R"({"name":"Album )") + QByteArray::number(a + 1) + R"(","list":[)";
            for (int i = a; i < files; i += albums) {
                out += i == a ? "" : ",";
                out += R"({"name":"20240105_1307)" + QByteArray::number(10 + i % 50) + "_" +
                       QByteArray::number(i).rightJustified(6, '0') + R"(","type":0})";
            }
            out += "]}";
        }
        return out + "]}";
    }();
    return answer;
}

void BM_CopyAlbumAnswer(benchmark::State& state)
{
    const QByteArray& answer = albumAnswer();
    QByteArray copy(answer.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(copy.data(), answer.constData(), size_t(answer.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["MiB"] = answer.size() / 1048576.0;
}

void BM_ParseAlbumAnswer(benchmark::State& state)
{
    const QByteArray& answer = albumAnswer();
    int photos = 0;
    for (auto _ : state) {
        const QALJson doc = QALJson::parse(answer.constData(), answer.constData() + answer.size());
        const auto albums = QALHttpDevice::albumsOf(doc, QStringLiteral("QAL7300-SN1"));
        photos = 0;
        for (const QALAlbumEntityPtr& a : *albums)
            photos += a->photos.size();
        benchmark::DoNotOptimize(photos);
    }
    if (photos != albumFiles())
        state.SkipWithError("not every file was read");
    state.counters["files"] = photos;
}

QList<QALPhotoEntityPtr> queue(int files)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "JPEG").write(picture);
    QList<QALPhotoEntityPtr> out;
    out.reserve(files);
    for (int i = 0; i < files; ++i) {
        auto p = std::make_shared<QALPhotoEntity>();
        p->deviceFolder = QStringLiteral("QAL7300-SN1");
        p->album = QStringLiteral("Album 1");
        p->name = QStringLiteral("20240105_130709_%1").arg(i, 6, 10, QLatin1Char('0'));
        p->thumbnail = jpeg;
        out << p;
    }
    return out;
}

// From the dialog made to its first rows on screen.
void showDialog(benchmark::State& state, int files)
{
    QALNetworkController controller;
    controller.downloadList = queue(files);
    QALDownloadHooks hooks;
    hooks.importData = [](const QString&, std::function<void(QALQdatFileImportErrorCode)> done) {
        done(QALQdatFileImportErrorCode::ok);
    };
    hooks.refresh = [] {};
    hooks.beginBatch = []() -> std::shared_ptr<void> { return nullptr; }; // no run: the rows only
    hooks.freeBytes = [](const QString&) -> qint64 { return -1; };
    hooks.showToast = [](const QString&) {};
    hooks.showErrorList = [](const QString&, const QList<QALImportResult>&) {};
    hooks.showLoading = [] { return QALOverlayCloser(); };
    for (auto _ : state) {
        auto dialog = std::make_unique<QALDownLoadPhotoWidget>(904, 464, [] {}, nullptr, hooks, &controller);
        dialog->show();
        QCoreApplication::processEvents();
        const QImage shot = dialog->list()->viewport()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        state.PauseTiming();
        dialog.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}

void BM_DownloadDialogOf100Files(benchmark::State& state) { showDialog(state, 100); }

// ---- thumbnails

int thumbnailSide() { return tarvikBenchOnce() ? 1024 : 4096; }

QByteArray encodedImage(const QImage& image, const char* format, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(50);
    writer.write(image);
    return bytes;
}

QImage noise(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 x = 2463534242u;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int i = 0; i < side; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            line[i] = 0xFF000000u | (x & 0x3F3F3Fu) | quint32(i * 255 / side) << 16;
        }
    }
    return image;
}

QByteArray bigEndian32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    // The reader refuses before it looks at check sums.
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(0);
}

// A zlib stream of `repeats` x 258 zeros, written directly (compressing
// gigabytes would take longer than the benchmark): one fixed-code block of a
// literal zero and matches of 258 at distance 1, 13 bits each.
QByteArray deflatedZeros(qint64 repeats)
{
    QByteArray out("\x78\x01", 2);
    out.reserve(int(repeats * 13 / 8 + 16));
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](quint32 value, int n) { // LSB first
        bits |= value << count;
        count += n;
        while (count >= 8) {
            out += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const auto code = [&](quint32 value, int n) { // Huffman codes go MSB first
        quint32 reversed = 0;
        for (int i = 0; i < n; ++i)
            reversed |= ((value >> i) & 1u) << (n - 1 - i);
        put(reversed, n);
    };
    put(1, 1);      // last block
    put(1, 2);      // fixed codes
    code(0x30, 8);  // literal 0
    for (qint64 i = 0; i < repeats; ++i) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // end of block
    if (count > 0)
        put(0, 8 - count);
    const qint64 length = 1 + repeats * 258;
    const quint32 adler = quint32(length % 65521) << 16 | 1u;
    return out + bigEndian32(adler);
}

// 0: a plain photo; 1: progressive, its last scan repeated to 1000 scans;
// 2: an icon holding a 20000x20000 PNG; 3: a 64x64 PNG of 3 MiB of deflated zeros.
const QByteArray& thumbnail(int kind)
{
    static QByteArray made[4];
    if (!made[kind].isEmpty())
        return made[kind];
    if (kind == 0) {
        made[0] = encodedImage(noise(thumbnailSide()), "JPEG", false);
    } else if (kind == 1) {
        // Flat, so that a scan takes few bytes and a thousand fit the cap.
        QImage flat(thumbnailSide(), thumbnailSide(), QImage::Format_RGB32);
        flat.fill(qRgb(90, 120, 150));
        const QByteArray jpeg = encodedImage(flat, "JPEG", true);
        const int last = jpeg.lastIndexOf("\xFF\xDA"), end = jpeg.lastIndexOf("\xFF\xD9");
        made[1] = jpeg.left(end) + jpeg.mid(last, end - last).repeated(1000) + jpeg.mid(end);
    } else {
        const bool icon = kind == 2;
        const int side = icon ? 20000 : 64;
        const QByteArray header = bigEndian32(side) + bigEndian32(side) + QByteArray("\x08\x00\x00\x00\x00", 5);
        const QByteArray data = deflatedZeros(icon ? 4 : qint64(3 << 20) * 8 / 13);
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
                               pngChunk("IEND", {});
        if (icon) {
            QByteArray dir(16, '\0');
            dir[0] = 16;
            dir[1] = 16;
            dir[4] = 1;
            dir[6] = 32;
            qToLittleEndian(quint32(png.size()), dir.data() + 8);
            qToLittleEndian(quint32(22), dir.data() + 12);
            made[2] = QByteArray("\0\0\1\0\1\0", 6) + dir + png;
        } else {
            made[3] = png;
        }
    }
    return made[kind];
}

void BM_Thumbnail(benchmark::State& state)
{
    const QByteArray& bytes = thumbnail(int(state.range(0)));
    QImage image;
    for (auto _ : state) {
        image = QALThumbnailImage::decode(bytes, QSize(160, 130));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["KiB_sent"] = bytes.size() / 1024.0;
    state.counters["pixels_kept"] = double(image.width()) * image.height();
    if ((state.range(0) == 0) == image.isNull())
        state.SkipWithError(state.range(0) == 0 ? "the plain photo was refused" : "a crafted picture was read");
}
void BM_DownloadDialogOfManyFiles(benchmark::State& state) { showDialog(state, dialogFiles()); }

} // namespace

BENCHMARK(BM_Thumbnail)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));
BENCHMARK(BM_CopyAlbumAnswer)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(0.5));
BENCHMARK(BM_ParseAlbumAnswer)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));
BENCHMARK(BM_DownloadDialogOf100Files)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(10));
BENCHMARK(BM_DownloadDialogOfManyFiles)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));

int main(int argc, char** argv) { return tarvikWidgetsBenchMain(argc, argv); }
