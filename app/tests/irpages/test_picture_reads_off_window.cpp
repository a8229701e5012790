#include "ir_form_fixture.h"

#include "pages/workpage/report/card/qal_markform.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "utils/picture/qal_picture_reader.h"

#include "testsupport/picture_craft.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>

using namespace irpages;

namespace {

// Holds every picture file read on another thread until let go, and counts
// those read on the window's thread.
class HeldPictureFiles {
public:
    HeldPictureFiles()
    {
        QALPictureReader::setFileReadHookForTesting([s = m_state](const QString&) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++s->onWindow;
                return;
            }
            ++s->held;
            const QMutexLocker locker(&s->lock);
            while (!s->letGo)
                s->freed.wait(&s->lock);
        });
    }
    ~HeldPictureFiles()
    {
        letGo();
        testsupport::drainPool(*QALPictureReader::pool());
        QALPictureReader::setFileReadHookForTesting({});
    }
    HeldPictureFiles(const HeldPictureFiles&) = delete;
    HeldPictureFiles& operator=(const HeldPictureFiles&) = delete;

    void letGo()
    {
        const QMutexLocker locker(&m_state->lock);
        m_state->letGo = true;
        m_state->freed.wakeAll();
    }
    int onWindowsThread() const { return m_state->onWindow.load(); }
    int held() const { return m_state->held.load(); }

private:
    struct State {
        QMutex lock;
        QWaitCondition freed;
        bool letGo = false;
        std::atomic<int> onWindow{0};
        std::atomic<int> held{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A photo of noise, and the same with a megabyte of stuffed bytes (0xFF
// 0x00, data to a decoder) after its last block.
QByteArray noiseForMarks(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 11;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16) & 0xFF, 90));
        }
    return craft::encoded(image, "JPEG");
}

QByteArray stuffedMark(const QByteArray& jpeg)
{
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + QByteArray("\xFF\x00", 2).repeated(1 << 19) + jpeg.mid(end);
}

bool writeMark(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// A mark and the valve page's tiles, shown as the program shows them and
// painted at three sizes, read their pictures on the pool, header and pixels
// alike: the window's thread reads no picture file, and every paint comes
// back while the reads are held. The padded mark is then refused, its twin
// shown.
TEST(PictureReadsOffWindow, MarksAndValveTilesPaintWhileTheirFilesAreRead)
{
    IrRecord r;
    const QByteArray twin = noiseForMarks(320, 240);
    const QString padded = r.record->dataDir + QStringLiteral("/mark/mark1.jpg");
    const QString honest = r.record->dataDir + QStringLiteral("/mark/mark2.jpg");
    ASSERT_TRUE(writeMark(padded, stuffedMark(twin)));
    ASSERT_TRUE(writeMark(honest, twin));

    auto files = std::make_unique<HeldPictureFiles>();
    QALMarkFormWidget mark(padded);
    QALMarkFormWidget twinMark(honest);
    QALValveInfoPage page(r.record.get(), 2);
    ASSERT_EQ(page.pictures()->shownPaths().size(), 3);
    mark.show();
    twinMark.show();
    page.show();
    for (const QSize& size : {QSize(240, 160), QSize(480, 320), QSize(960, 640)}) {
        for (QWidget* w : {static_cast<QWidget*>(&mark), static_cast<QWidget*>(&twinMark)}) {
            w->resize(size);
            w->repaint();
        }
        page.resize(size.width() + 400, page.height());
        page.repaint();
    }
    EXPECT_EQ(files->onWindowsThread(), 0);
    // The reads wait on the pool while the window paints on.
    TRY_ASSERT_TRUE(files->held() >= 1);
    EXPECT_TRUE(mark.picture().isNull());

    files->letGo();
    TRY_ASSERT_TRUE(!twinMark.picture().isNull());
    EXPECT_LE(twinMark.picture().width(), 960);
    TRY_ASSERT_EQ(QALPictureReader::pool()->activeThreadCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mark.picture().isNull()) << "the padded mark is refused";
    EXPECT_EQ(files->onWindowsThread(), 0);
    files.reset();
}
