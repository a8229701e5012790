#include "pdf/capture/qal_pdf_prepare_images_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/capture/card/qal_pdf_image_screen_shot_card.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "pdf/qal_word_v0.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"

#include <QDir>

#include <cmath>

namespace {

QALDataImageV0* recordOf(const QALCaptureItem& item) { return qobject_cast<QALDataImageV0*>(item.record.data()); }

} // namespace

PDFGeneratePageV0::PDFGeneratePageV0(QList<QALDataViewImageV0> views, QWidget* parent) :
    QALCapturePage(parent), m_views(std::move(views))
{
    setObjectName(QStringLiteral("PDFGeneratePageV0"));
}

QList<QALCaptureItem> PDFGeneratePageV0::itemsOf(const QList<QALDataViewImageV0>& views)
{
    QList<QALCaptureItem> items;
    for (const QALDataViewImageV0& view : views) {
        if (!view.data)
            continue;
        QALDataImageV0& r = *view.data;
        for (QALCaptureKind kind : qalCaptureKinds(qalCaptureFlagsOf(r, view.displayType, false))) {
            QALCaptureItem item = itemFor(kind, r, view.data);
            item.make = [kind](QALCapturePage& page, const QALCaptureItem& it) -> QWidget* {
                QALDataImageV0* record = recordOf(it);
                if (!record)
                    return nullptr;
                if (kind != QALCaptureKind::cloud)
                    return _chartForm(page, it, *record);
                return record->dataFileType == QALDataFileType::video ? _cloudVideoForm(page, it, *record)
                                                                      : _cloudPhotoForm(page, it, *record);
            };
            items << item;
        }
    }
    return items;
}

QList<QALCaptureItem> PDFGeneratePageV0::buildItems() { return itemsOf(m_views); }

void PDFGeneratePageV0::startBuilder() { QALWordV0::saveToDocx(); }

QWidget* PDFGeneratePageV0::_cloudPhotoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    auto* photo = new QALPdfPhotoView(QALBaseData::joinPath(record.dataDir, record.fileName + QStringLiteral(".jpg")));
    photo->resize(kWidth, kHeight);
    page.registerArea(item.key, photo);
    QALLoggerManager::debug(QStringLiteral("............................图片回调 0 true............................"));
    // No card to wait for: the capture follows the decoded photo.
    if (photo->isReady())
        page.saveToFile(&record, item.key, QStringLiteral("cloud"));
    return photo;
}

QWidget* PDFGeneratePageV0::_cloudVideoForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    QALPdfVideoPlayerCard::Params params;
    params.videoPath = QALBaseData::joinPath(record.dataDir, record.fileName) + QStringLiteral(".mp4");
    params.startProgress = record.playProgressValue();
    params.record = &record;
    QPointer<QALCapturePage> pagePtr(&page);
    QPointer<QALDataImageV0> rec(&record);
    const QString key = item.key;
    const QString path = item.path();
    // The plain video frame, as soon as it is there.
    return page.videoCloud(item, std::move(params), [pagePtr, rec, key, path](QALPdfVideoPlayerCard&) {
        if (!pagePtr || !rec)
            return;
        QALLoggerManager::info(QStringLiteral(" ================= 触发截取视频画面  ") +
                               QALBaseData::joinPath(rec->dataDir, rec->fileName) +
                               QStringLiteral(" ====================="));
        pagePtr->_saveFile(key, path);
    });
}

QWidget* PDFGeneratePageV0::_chartForm(QALCapturePage& page, const QALCaptureItem& item, QALDataImageV0& record)
{
    auto* chart = new QALPdfChartPicture(QALPdfChartPicture::renderOf(item.kind, record));
    return page.chartArea(item, new QALPdfImageScreenShotCardV0(chart, item.key, item.name, true, &record,
                                                                page.saveCallBack()));
}

void PDFGeneratePageV0::open(const QString& path, QList<QALDataViewImageV0> views)
{
    QALWord::exportFilePath() = path;
    auto* content = new QALPdfPrepareImagesV0(std::move(views));
    QALPdfPrepareImages::show(content, QALWordRoute::isWordTarget(path) ? QStringLiteral("生成DOC") : QStringLiteral("导出PDF"));
}

QALPdfPrepareImagesV0::QALPdfPrepareImagesV0(QList<QALDataViewImageV0> views, QWidget* parent) :
    QALPdfPrepareImages(new PDFGeneratePageV0(std::move(views)), parent)
{
    setObjectName(QStringLiteral("QALPdfPrepareImagesV0"));
}
