// Exports of the same records, one after the other in one run, hold their
// memory: what an export takes (captures, players, pictures, fonts) is given
// back when it ends, so that the third and fourth exports need no more than
// the second (the first fills the caches that are kept on purpose). Memory
// kept outside the heap (a mapping, a pool of its own) is counted from the
// process's mappings, in every tree: the resident size, which would show it
// too, means nothing under a sanitizer.

#include "export_centre.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/qal_word_route.h"
#include "utils/audioPlayer/qal_qt_audio_engine.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"

#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#if defined(TARVIK_ASAN_BUILD) || defined(TARVIK_TSAN_BUILD)
#define TARVIK_SANITIZED_HEAP 1
#endif

#ifdef TARVIK_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The records imported with their maps: each decoded in turn.
constexpr testsupport::WaitBound kMemoryImportBound = testsupport::buildBound().times(4);
// One export of the records to PDF, every page captured and its pictures
// drawn, under a sanitizer that also counts each allocation.
constexpr testsupport::WaitBound kMemoryExportBound = testsupport::buildBound().times(6);

#ifdef TARVIK_SANITIZED_HEAP
// A sanitizer's allocator keeps freed memory in quarantine, so the resident
// size says nothing there; the bytes it has handed out and not had back are
// still exact.
constexpr bool kResidentMeaningful = false;
qint64 heapInUse()
{
    return qint64(__sanitizer_get_current_allocated_bytes());
}
#else
constexpr bool kResidentMeaningful = true;
// Bytes the allocator has handed out and not had back, every arena.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}
#endif

// Bytes the allocator holds from the system for the heap, given out or not.
qint64 heapMapped()
{
#ifdef TARVIK_SANITIZED_HEAP
    return qint64(__sanitizer_get_heap_size());
#else
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.arena) + qint64(m.hblkhd);
#endif
}

// Writable private memory that no file backs and the heap does not hold:
// what an export maps for itself. The writable mappings without a file are
// summed, less what the allocator has mapped for the heap (which, under a
// sanitizer, keeps what it frees for a while). Sizes count, not resident
// pages, so a sanitizer's shadow (mapped whole at the start) adds a
// constant. Thread stacks (each after its guard page) are left out: how
// many a pool keeps at a moment is the pool's affair.
qint64 mappedOutsideHeap()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    qint64 sum = 0;
    quint64 lastEnd = 0;
    bool lastWasGuard = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        const quint64 begin = range[0].toULongLong(nullptr, 16);
        const quint64 end = range[1].toULongLong(nullptr, 16);
        const QByteArray& perms = fields[1];
        const QByteArray path = fields.size() > 5 ? fields[5] : QByteArray();
        const bool anonymous = fields[4] == "0" && (path.isEmpty() || path == "[heap]");
        const bool stack = lastWasGuard && lastEnd == begin;
        if (anonymous && perms == "rw-p" && !stack)
            sum += qint64(end - begin);
        lastWasGuard = perms == "---p" && end - begin <= 64 * 1024;
        lastEnd = end;
    }
    return sum - heapMapped();
}

// A size from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
qint64 statusBytes(const char* field)
{
    qint64 kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, field, n) == 0 && line[n] == ':')
                kib = std::atoll(line + n + 1);
        }
        std::fclose(f);
    }
    return kib * 1024;
}

// The peak resident size (VmHWM) starts again from the present one.
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

TEST(ExportMemory, RepeatedExportsOfTheSameRecordsHoldTheirMemory)
{
    testsupport::TempDir dir;
    ExportCentre centre(dir.file("work"));
    const auto& controller = centre.controller;

    // Photos, videos and an infrared video, of the two scenes that differ most.
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        samplegen::SecondGenerationSpec spec;
        const bool photo = i < 6;
        spec.fileName = QStringLiteral("%1_%2").arg(photo ? "IMG" : "VID").arg(i, 3, 10, QLatin1Char('0'));
        spec.media = photo ? samplegen::Media::image : samplegen::Media::video;
        spec.scene = i % 3 == 1 ? samplegen::Scene::power : samplegen::Scene::base;
        if (i < 9) {
            paths << samplegen::writeSecondGeneration(dir.file("samples"), spec);
        } else {
            samplegen::InfraredSpec ir;
            ir.frames = int(spec.seconds) + 1;
            paths << samplegen::writeInfrared(dir.file("samples"), spec, ir);
        }
    }
    bool imported = false;
    ASSERT_TRUE(controller->importBatch(paths, [&](QList<QALImportResult>) { imported = true; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return imported; }, kMemoryImportBound));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return controller->pendingDoaLoads() == 0; }, kMemoryImportBound));
    controller->selectAll();

    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    auto savedHooks = QALWordRoute::hooks();
    struct Round {
        qint64 heap = 0; // in use once the export has ended
        qint64 heapPeak = 0; // in use at most while it ran
        qint64 residentPeak = 0;
        qint64 resident = 0; // once the export has ended
        qint64 outsideHeap = 0; // mapped outside the heap once it has ended
    };
    QVector<Round> rounds;
    for (int n = 0; n < 4; ++n) {
        const QString target = dir.file(QStringLiteral("report%1.pdf").arg(n));
        bool ended = false;
        QALWordRoute::hooks().toast = [&](const QString&) { ended = true; };
        Round round;
        resetPeak();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { round.heapPeak = std::max(round.heapPeak, heapInUse()); });
        sampler.start(5);
        // As the report's tool bar starts it: the dialog over the window,
        // closed by the export's end.
        QALPdfPrepareImages::show(new QALPdfPrepareImages(qalExportJobOf(controller.get(), target)),
                                  QStringLiteral("PDF"));
        ASSERT_TRUE(testsupport::waitFor([&] { return ended; }, kMemoryExportBound)) << "export " << n + 1;
        ASSERT_TRUE(testsupport::waitFor([] { return QALOverlay::groupSize(QALToastUtil::largeGroupKey) == 0; }));
        sampler.stop();
        round.residentPeak = statusBytes("VmHWM");
        ASSERT_TRUE(QFile::exists(target)) << "export " << n + 1;
        // What the export let go of, deleted: the deferred deletes run here,
        // and the media thread has closed and deleted what the players handed
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(testsupport::waitForPostedOn(QALQtAudioEngine::mediaThread()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The export gives what it freed back to the system on a worker of
        // the pool; the test trims nothing itself, or it would hide an export
        // whose freed memory stays with the allocator.
        ASSERT_TRUE(testsupport::waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        round.heap = heapInUse();
        round.resident = statusBytes("VmRSS");
#ifdef TARVIK_SANITIZED_HEAP
        // The sanitizer's allocator maps its lists of freed blocks outside the
        // heap it reports, as its quarantine drains, whenever that is: drained
        // before each count, they stand alike in every round.
        __sanitizer_purge_allocator();
#endif
        round.outsideHeap = mappedOutsideHeap();
        ASSERT_GE(round.outsideHeap, 0) << "no /proc/self/maps";
        rounds << round;
    }
    QALWordRoute::hooks() = savedHooks;

    // Flat after the second export, within what the allocator keeps loosely
    // (a resident peak moves by a few megabytes from run to run, the resident
    // size once an export has ended by tens of kilobytes), where an export that
    // keeps its captures or its players adds tens, also where the heap's
    // count misses it (a mapping, a pool of its own).
    const auto mib = [](qint64 bytes) { return QString::number(bytes / double(1 << 20), 'f', 1).toStdString(); };
    for (int n = 2; n < rounds.size(); ++n) {
        SCOPED_TRACE("export " + std::to_string(n + 1) + " against the second");
        EXPECT_LT(rounds[n].heap - rounds[1].heap, 2ll << 20) << mib(rounds[n].heap - rounds[1].heap) << " MiB kept";
        EXPECT_LT(rounds[n].heapPeak - rounds[1].heapPeak, 4ll << 20)
            << mib(rounds[n].heapPeak - rounds[1].heapPeak) << " MiB more at the peak";
        EXPECT_LT(rounds[n].outsideHeap - rounds[1].outsideHeap, 4ll << 20)
            << mib(rounds[n].outsideHeap - rounds[1].outsideHeap) << " MiB more mapped outside the heap";
        if (kResidentMeaningful) {
            EXPECT_LT(rounds[n].residentPeak - rounds[1].residentPeak, 24ll << 20)
                << mib(rounds[n].residentPeak - rounds[1].residentPeak) << " MiB more resident at the peak";
            EXPECT_LT(rounds[n].resident - rounds[1].resident, 4ll << 20)
                << mib(rounds[n].resident - rounds[1].resident) << " MiB more resident once it ended";
        }
    }
}

} // namespace
