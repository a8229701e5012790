/*
 * Builds the drawn area of each capture item and the dialog content that hosts the capturing page.
 * formOf picks the form for an item; the form registers its card with the page and arranges the
 * trigger that saves it once everything it shows is there. Those triggers arrive later, so they
 * hold guarded pointers to the page and find their item by key. When the captures are over,
 * startBuilder hands the job to the document writer. The dialog covers the page with a panel and
 * shows only the progress.
 */
#include "pdf/capture/qal_pdf_prepare_images.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "pdf/capture/card/qal_pdf_image_screen_shot_card.h"
#include "pdf/capture/qal_capture_twins.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/capture/qal_pdf_video_infrared_form.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"
#include "utils/widget/qal_text.h"

#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

PDFGeneratePage::PDFGeneratePage(QALExportJobV1 job, QWidget* parent) : QALCapturePage(parent), m_job(std::move(job))
{
}

// Every kind other than cloud and infrared goes to the chart form. Photo or video is decided here
// for cloud only; _infraredForm makes that choice itself.
QWidget* PDFGeneratePage::formOf(QALCaptureKind kind, QALCapturePage& page, const QALCaptureItem& item,
                                 QALDataImageV1& record)
{
    switch (kind) {
    case QALCaptureKind::cloud:
        return record.dataFileType == QALDataFileType::video ? _cloudVideoForm(page, item, record)
                                                             : _cloudPhotoForm(page, item, record);
    case QALCaptureKind::infrared: return _infraredForm(page, item, record);
    default: return _chartForm(page, item, record);
    }
}

QList<QALCaptureItem> PDFGeneratePage::itemsOf(const QList<QALDataViewImageV1>& views)
{
    return qal_capture::itemsOf<PDFGeneratePage>(views);
}

QList<QALCaptureItem> PDFGeneratePage::buildItems() { return itemsOf(m_job.views); }

void PDFGeneratePage::startBuilder(const QStringList& failedCaptures)
{
    // The list has to be in the job before the call below, since the job is all the writer is
    // given.
    m_job.failedCaptures = failedCaptures;
    QALWord::saveToDocx(m_job);
}

QString PDFGeneratePage::_gpsText(const QALDataImageV1& r)
{
    return QALPdfAcousticLayer::gpsText(r.gpsLongitude(), r.gpsLatitude(), r.gpsAltitude());
}

// The layer is returned without a parent, so the caller has to hand it on: the photo form puts it
// in its box, the video form passes it as the player card's overlay.
QWidget* PDFGeneratePage::_acousticLayer(QALDataImageV1& record, QSize size)
{
    auto* layer = new QALPdfAcousticLayer(&record);
    layer->resize(size);
    return layer;
}

// The capture needs two events that may come in either order: the card's call-back and the decoded
// photo. Each sets its flag and then tries to save; the first finds the other flag still false and
// does nothing, the second saves.
QWidget* PDFGeneratePage::_cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record)
{
    struct Flags {
        bool cardShown = false;
        bool photoReady = false;
    };
    auto flags = std::make_shared<Flags>();
    // Page and record are guarded because either may be destroyed while the photo is still being
    // decoded.
    QPointer<QALCapturePage> pagePtr(&page);
    const QString key = item.key;
    QPointer<QALDataImageV1> rec(&record);
    auto saveCloudImage = [flags, pagePtr, key, rec] {
        if (flags->cardShown && flags->photoReady && pagePtr && rec)
            pagePtr->saveToFile(rec, key, QStringLiteral("cloud"));
    };

    const QSize size(kWidth, kHeight);
    auto* box = new QWidget;
    box->resize(size - QSize(2, 2));
    auto* photo = new QALPdfPhotoView(record.getCameraPhoto(), box);
    photo->setGeometry(box->rect());
    // Added after the photo, the layer lies above it. Both have the box's size, 748 by 434, so the
    // peak labels fall on the matching places of the photo.
    _acousticLayer(record, box->size())->setParent(box);

    auto* card = new QALPdfImageScreenShotCard(box, key, QStringLiteral("cloud"), true, &record, size.height(),
                                               [flags, saveCloudImage](QALBaseData*, const QString&, const QString&) {
                                                   flags->cardShown = true;
                                                   saveCloudImage();
                                               });
    card->resize(size);
    page.registerArea(key, card);
    // The photo is decoded off the window's thread: the capture waits for it.
    const QString photoPath = record.getCameraPhoto();
    // The card is the context object, so the connection ends with it. An unreadable photo gives
    // the item up at once instead of leaving it to run into its time-out.
    QObject::connect(photo, &QALPdfPhotoView::settled, card, [flags, saveCloudImage, pagePtr, item, photoPath](bool ready) {
        if (ready) {
            qal_capture::logPhotoFrame();
            flags->photoReady = true;
            saveCloudImage();
        } else if (pagePtr) {
            qal_capture::failUnreadablePhoto(*pagePtr, item, photoPath);
        }
    });
    return card;
}

// Both the warm-up and the video form take their parameters from here, so that the player opened
// ahead is the one the card later asks for. Change them here, not in one of the callers. A
// fileName of "a" gives the video "a_ccd.mp4" in the record's folder.
QALPdfVideoPlayerCard::Params PDFGeneratePage::cloudVideoParams(QALDataImageV1& record)
{
    QALPdfVideoPlayerCard::Params params;
    params.videoPath = QALBaseData::joinPath(record.dataDir, record.fileName + QStringLiteral("_ccd.mp4"));
    params.startProgress = record.playProgressValue();
    params.startFrame = 0;
    params.record = &record;
    return params;
}

std::function<std::shared_ptr<void>()> PDFGeneratePage::warmOf(QALCaptureKind kind, QALDataImageV1& record)
{
    // Chart items of a video record get an empty function too, through the last return: they wait
    // for no player.
    if (record.dataFileType != QALDataFileType::video)
        return {};
    if (kind == QALCaptureKind::cloud)
        return warmVideo(cloudVideoParams(record));
    if (kind == QALCaptureKind::infrared)
        return QALPdfVideoInfraredFormWidget::warm(record.getInfraredVideo(), record);
    return {};
}

QWidget* PDFGeneratePage::_cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record)
{
    // 750 * 9 / 16 = 421.875, rounded to 422: the overlay gets the 16:9 shape of the player card,
    // not the page's height of 436.
    const int h = int(std::lround(kWidth * 9.0 / 16.0));
    QALPdfVideoPlayerCard::Params params = cloudVideoParams(record);
    params.overlay = _acousticLayer(record, QSize(kWidth, h));
    QPointer<QALCapturePage> pagePtr(&page);
    QPointer<QALDataImageV1> rec(&record);
    const QString key = item.key;
    const QString path = item.path();
    return page.videoCloud(item, std::move(params), [pagePtr, rec, key, path](QALPdfVideoPlayerCard& card) {
        if (!pagePtr)
            return;
        // The frame at the play position, then the acoustic picture of that
        // position (rendered at once, drawn with the capture).
        QALVideoBackend* video = card.player() ? card.player()->videoController() : nullptr;
        // The wait is bound to the item's key, so a frame that comes after the item has gone saves
        // nothing. A null video does not block: the step then runs on the next turn.
        pagePtr->whenFrameShown(key, video, timings().videoFrameMs, [pagePtr, rec, key, path] {
            if (!rec)
                return;
            // This has to come before _saveFile, because the overlay reads the record's acoustic
            // picture while the capture is being drawn.
            rec->updateDoaEngImage();
            QALLoggerManager::info(QStringLiteral(" ================= 触发截取视频画面  ") +
                                   QALBaseData::joinPath(rec->dataDir, rec->fileName) +
                                   QStringLiteral(" ====================="));
            pagePtr->_saveFile(key, path);
        });
    });
}

QWidget* PDFGeneratePage::_infraredForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record)
{
    // At least 1 each, so a record without a camera size does not divide by zero; with both at 0
    // the area becomes a 436 by 436 square.
    const int W = std::max(1, record.uvcCameraWidth()), H = std::max(1, record.uvcCameraHeight());
    // The frame turned a quarter turn, as the screen shows it: H wide, W high.
    const int width = std::min(kWidth, int(std::lround(kHeight * double(H) / W)));
    QPointer<QALCapturePage> pagePtr(&page);
    const QString key = item.key;
    const QString path = item.path();
    if (record.dataFileType != QALDataFileType::video) {
        // The screen's own form of the photo with its spots and areas, drawn
        // off screen without what belongs to the pointer (the read-out); the
        // photo is decoded off the window's thread, and the capture waits for
        // it (a refused one is drawn as the screen draws it).
        auto* picture = new QALPdfChartPicture({});
        auto* form = new QALImageInfraredFormWidget(record.getInfraredPhoto(), &record, {}, picture);
        // Hidden explicitly, the form does not appear when its parent is shown; only the image
        // from its capture() is drawn. As a child of the picture it lives as long as the render
        // function that points to it.
        form->hide();
        const auto render = [form](QSize size) {
            form->resize(size);
            return form->capture();
        };
        picture->setRender(render);
        struct Flags {
            bool cardShown = false;
            bool photoReady = false;
        };
        auto flags = std::make_shared<Flags>();
        // A photo that is no longer pending counts as ready from the start, so the card's
        // call-back alone can then trigger the capture.
        flags->photoReady = !form->photoPending();
        auto save = [flags, pagePtr, key, path] {
            if (flags->cardShown && flags->photoReady && pagePtr)
                pagePtr->_saveFile(key, path);
        };
        auto* card = new QALPdfImageScreenShotCard(picture, key, item.name, true, &record, kHeight,
                                                   [flags, save](QALBaseData*, const QString&, const QString&) {
                                                       flags->cardShown = true;
                                                       save();
                                                   });
        QObject::connect(form, &QALImageInfraredFormWidget::photoSettled, card, [flags, save, picture, render] {
            flags->photoReady = true;
            // The size has not changed, so the picture would go on drawing its cached image
            // without the photo; setting the function again empties that cache. It must happen
            // before save.
            picture->setRender(render); // drawn again, with the photo
            picture->update();
            save();
        });
        card->resize(width, kHeight);
        page.registerArea(key, card);
        return card;
    }
    // Ready means drawn with its temperatures: captured on the next turn.
    auto* form = new QALPdfVideoInfraredFormWidget(record.getInfraredVideo(), &record, [pagePtr, key, path] {
        if (pagePtr)
            pagePtr->after(key, 0, [pagePtr, key, path] { pagePtr->_saveFile(key, path); });
    });
    // The card gets no call-back of its own: the form's ready call above is the only trigger here.
    auto* card = new QALPdfImageScreenShotCard(form, key, item.name, false, &record, kHeight, {});
    card->resize(width, kHeight);
    page.registerArea(key, card);
    return card;
}

QWidget* PDFGeneratePage::_chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV1& record)
{
    // The lambda refers to item and record by reference, so it must be used up within this call
    // and not be stored.
    return qal_capture::chartForm(page, item, record, [&](QWidget* chart, auto callBack) {
        return new QALPdfImageScreenShotCard(chart, item.key, item.name, true, &record, 324, std::move(callBack));
    });
}

// ---- the dialog content ------------------------------------------------------------------------

QALPdfPrepareImages::QALPdfPrepareImages(QALExportJobV1 job, QWidget* parent) :
    QALPdfPrepareImages(new PDFGeneratePage(std::move(job)), parent)
{
}

QALPdfPrepareImages::QALPdfPrepareImages(QALCapturePage* page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("QALPdfPrepareImages"));
    // Reset before the watch below is set up, so that a value left by an earlier export is not
    // taken for progress of this one.
    QALConfig::exportProgress().set(0);
    setFixedSize(QALCapturePage::kWidth, QALCapturePage::kHeight);
    // The page now belongs to this widget and is destroyed with it, which is how closing the
    // dialog stops the export.
    m_page->setParent(this);
    m_page->move(0, 0);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("exportProgressPanel"));
    panel->setGeometry(rect());
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto* column = new QVBoxLayout(panel);
    column->addStretch();
    column->addWidget(QALToastUtil::busyIndicator(panel), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    m_progress = new QALText(QStringLiteral("0%"), false, QALText::textStyle36w500(), Qt::AlignLeft | Qt::AlignVCenter,
                             1, panel);
    m_progress->setObjectName(QStringLiteral("exportProgressText"));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch();
    panel->raise();
    QALConfig::exportProgress().watch(this, [this](const int& v) {
        // Only a rise is shown: the values 5, 20, 100, 0 leave the text at 100%.
        if (v <= m_shown)
            return;
        m_shown = v;
        m_progress->setText(QString::number(v) + "%");
    });
    // Queued so that the constructor has finished before the export starts. With the page as
    // context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, m_page, &QALCapturePage::start);
}

// Nothing is started here; the constructor of the content has already queued the start.
void QALPdfPrepareImages::show(QWidget* content, const QString& title) { QALToastUtil::largeWidget(content, title); }
