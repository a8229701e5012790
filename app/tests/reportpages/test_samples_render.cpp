#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/painter/qal_max_spl_widget.h"
#include "devices/imager/painter/qal_neo_image_widget.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "pages/workpage/report/page/qal_acoustics_info_page.h"
#include "utils/button/qal_elevated_icon_button.h"
#include "utils/qal_tr.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_select_box_icon.h"

#include "page_fixture.h"
#include "samplegen/sample_gen.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"
#include "v0_exports.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace {

QString reviewDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/reportpages");
    QDir().mkpath(dir);
    return dir;
}

QImage renderPage(QWidget& w, const QString& name)
{
    const QSize size(1470 - 112, 2079 - 56 - 56 - 4);
    w.resize(size);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    QCoreApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    w.render(&image);
    image.save(reviewDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// A picture with a warm blob, standing in for a rendered energy map.
QImage energyPicture()
{
    QImage img(960, 600, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QRadialGradient g(QPointF(480, 300), 160);
    g.setColorAt(0, QColor(255, 0, 0, 220));
    g.setColorAt(1, QColor(0, 0, 255, 0));
    p.fillRect(img.rect(), g);
    return img;
}

} // namespace

TEST(SampleRender, SecondGenerationPagesOfEveryScene)
{
    testsupport::TempDir dir;
    for (int s = 0; s < 5; ++s) {
        samplegen::SecondGenerationSpec spec;
        spec.fileName = QStringLiteral("S%1").arg(s);
        spec.scene = samplegen::Scene(s);
        const QString folder = dir.file(spec.fileName);
        ASSERT_TRUE(samplegen::writeMembers(folder, samplegen::secondGenerationMembers(spec)));
        QALDataImageV1 r(spec.fileName, folder + ".qdat", folder, QALDataFileType::image);
        ASSERT_TRUE(r.loadInfo());
        // What a render leaves: the picture and its peaks.
        r.multiPoints.set(QALScenarioMultiPointType::three);
        r.multiPointsEnable.set(true);
        r.threshold.set(60);
        r.gpsValid.set(true);
        r.gpsLongitude.set(-120.25);
        setPeaks(r, {peakAt(91.5, 30, 20), peakAt(80, 10, 44), peakAt(70, 60, 5)});
        r.doaLeakageList.set({1.5, 0.5});
        r.doaImage.set(energyPicture());
        QALAcousticsInfoPage page(&r, 1);
        // The photo is read off the window's thread; the page shows it once in.
        auto* photo = page.findChild<QALAcousticPhotoWidget*>();
        ASSERT_NE(photo, nullptr);
        TRY_ASSERT_TRUE(photo->hasPhoto());
        const QImage shot = renderPage(page, QStringLiteral("acoustic_v1_%1").arg(samplegen::sceneName(spec.scene)));
        auto* card = page.findChild<QALAcousticsImagerCard*>();
        ASSERT_NE(card, nullptr);
        const auto labels = card->labelLayer()->labels();
        ASSERT_EQ(labels.size(), 3);
        // The samples hold the band in kHz, as the camera writes it; the
        // button shows it whole, and the row stays inside the card.
        auto* band = card->toolRow()->findChild<QALElevatedIconButton*>();
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->text(), QStringLiteral("20.0K-40.0K"));
        EXPECT_GE(band->width(), band->fittingWidth());
        for (QWidget* tool : card->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_GE(tool->x(), 0) << tool->metaObject()->className();
        // The photo is drawn: the picture area is not the empty ground.
        const QPoint probe = card->pictureArea()->mapTo(&page, QPoint(20, 100));
        EXPECT_NE(shot.pixel(probe), QColor(0x20, 0x20, 0x20).rgb());
        r.clearMemory();
    }
}

TEST(SampleRender, OverlaysAtExportSize)
{
    auto r = bareRecord();
    r->multiPoints.set(QALScenarioMultiPointType::two);
    r->focusMode.set(true);
    r->focusOutSideShowEnable.set(true);
    r->focusWindowRadius.set(200);
    setPeaks(*r, {peakAt(95, 32, 24), peakAt(85, 0, 47)});
    r->doaImage.set(energyPicture());
    QImage image(800, 450, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QALNeoImageWidget::paintLayer(p, QRectF(0, 0, 800, 450), *r);
    QALMaxSPLWidget::paintLayer(p, QRectF(0, 0, 800, 450), *r);
    p.end();
    image.save(reviewDir() + QStringLiteral("/overlay_800x450.png"));
    const auto labels = QALMaxSPLWidget::labels(*r, 800, 450);
    ASSERT_EQ(labels.size(), 3 - 1); // limit 3, two peaks
    // The label box is dark, its badge white.
    EXPECT_LT(qGray(image.pixel(labels[0].box.topLeft().toPoint() + QPoint(2, 2))), 100);
    EXPECT_EQ(labels[1].box.left(), 0); // row 0 is kept inside
    // The ring (radius 150 at this height, stretched 1.1 across) is white.
    int brightest = 0;
    for (int x = 558; x <= 570; ++x)
        brightest = std::max(brightest, qGray(image.pixel(x, 225)));
    EXPECT_GT(brightest, 200);
}

TEST(SampleRender, FirstGenerationPagesAndOcr)
{
    testsupport::TempDir dir;
    QString error;
    const QStringList folders = samplegen::writeFirstGenerationExports(dir.file("export"), &error);
    ASSERT_FALSE(folders.isEmpty()) << error.toStdString();
    int rendered = 0;
    for (const QString& folder : folders) {
        // Two pictures; every folder, videos too, is shown by the tour.
        const QString name = QFileInfo(folder).fileName();
        if (name != QLatin1String("V0_IMG_GAS") && name != QLatin1String("V0_IMG_POWER"))
            continue;
        std::unique_ptr<QALDataImageV0> r(QALDataImageV0::forMeasurementFolder(folder));
        if (!r || !r->loadInfo())
            continue;
        QALAcousticsInfoPageV0 page(r.get(), 1);
        renderPage(page, QStringLiteral("acoustic_v0_%1").arg(QFileInfo(folder).fileName()));
        auto* card = page.findChild<QALAcousticsImagerCardV0*>();
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->frequencyText().endsWith(QLatin1Char('K')));
        ++rendered;
    }
    EXPECT_EQ(rendered, 2);
}

TEST(CardV0, OcrKeepsGoodValuesAndDropsStaleRuns)
{
    testsupport::TempDir dir;
    const QStringList folders = samplegen::writeFirstGenerationExports(dir.file("export"));
    ASSERT_FALSE(folders.isEmpty());
    std::unique_ptr<QALDataImageV0> r(QALDataImageV0::forMeasurementFolder(folders.first()));
    ASSERT_TRUE(r);
    r->maxdBSplash.set(QStringLiteral("85.3dB"));
    QALAcousticsImagerCardV0 card(r.get(), 36, 48);
    QImage frame(1024, 600, QImage::Format_RGB32);
    frame.fill(Qt::gray);

    QRectF seen;
    QALAcousticsImagerCardV0::setOcrForTesting([&](const QByteArray& rgba, int w, int h, const QRectF& rect) {
        EXPECT_EQ(rgba.size(), w * h * 4);
        seen = rect;
        return QString();
    });
    EXPECT_GT(card.readLevel(frame), 0u);
    card.waitForOcr();
    EXPECT_EQ(r->maxdBSplash(), QStringLiteral("85.3dB")); // empty reading keeps the value
    EXPECT_EQ(seen, qal_card::calculateCropRect(r->deviceType, r->djiType(), 1024));

    // The first run finishes last, once the second's reading is shown: its
    // result is dropped. The runs are told apart by their frames, as the pool
    // may start them in either order.
    QImage second(frame.size(), QImage::Format_RGB32);
    second.fill(Qt::white);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    QALAcousticsImagerCardV0::setOcrForTesting([released](const QByteArray& rgba, int, int, const QRectF&) {
        if (uchar(rgba.at(0)) != 0xFF) {
            (void)testsupport::waitForRelease(released);
            return QStringLiteral("70.0dB");
        }
        return QStringLiteral("90.0dB");
    });
    card.readLevel(frame);
    card.readLevel(second);
    const bool shown = testsupport::waitFor([&] { return r->maxdBSplash() == QStringLiteral("90.0dB"); });
    release.set_value();
    card.waitForOcr();
    EXPECT_TRUE(shown) << "the second reading was not shown while the first ran";
    EXPECT_EQ(r->maxdBSplash(), QStringLiteral("90.0dB"));
    QALAcousticsImagerCardV0::setOcrForTesting({});
}

TEST(CardV1, ToolsAndProgress)
{
    auto r = bareRecord();
    r->playProgressValue.set(0.5);
    QALAcousticsImagerCard::takeProgress(*r, 0.50005);
    EXPECT_DOUBLE_EQ(r->playProgressValue(), 0.5);
    QALAcousticsImagerCard::takeProgress(*r, 1.2);
    EXPECT_DOUBLE_EQ(r->playProgressValue(), 1.0);

    setPeaks(*r, {peakAt(90), peakAt(89), peakAt(88), peakAt(87)});
    r->selectedPointIndex.set(3);
    qal_card::applyPointChoice(*r, 1); // two
    EXPECT_EQ(r->selectedPointIndex(), 2);
    EXPECT_TRUE(r->multiPointsEnable());
    qal_card::applyPointChoice(*r, 5); // unlimit
    EXPECT_EQ(r->selectedPointIndex(), 1);
    EXPECT_FALSE(r->multiPointsEnable());

    QALAcousticsImagerCard card(r.get(), 36, 48);
    card.resize(700, card.heightForWidth(700));
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card.toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 5);
    EXPECT_EQ(card.pictureArea()->height(), 394);

    // The select boxes' faces may cut their value: their tips carry it whole,
    // in the current language, and follow a new choice.
    qalSetTranslator([](const QString& s) { return QStringLiteral("<") + s + QStringLiteral(">"); });
    const auto tips = [&] {
        QStringList out;
        for (QALSelectBoxIcon* box : card.toolRow()->findChildren<QALSelectBoxIcon*>(QString(), Qt::FindDirectChildrenOnly))
            if (box->isVisibleTo(&card))
                out << QALTooltip::of(box)->text();
        return out;
    };
    r->nephogramColor.set(QALScenarioNephogramColorType::gary);
    const QStringList expected{"<声像颜色>: <" + qalLabel(QALScenarioNephogramColorType::gary) + ">",
                               "<成像点数>: <" + qalLabel(QALScenarioMultiPointType::unlimit) + ">"};
    EXPECT_TRUE(testsupport::waitFor([&] { return tips() == expected; }))
        << tips().join(" | ").toStdString();
    qalSetTranslator({});
}

// A drone photo a little taller than the card's 16:9 area, its peak label
// burnt in along the top edge: the card covers the area and cuts from the
// foot, so the label shows whole at the picture's top.
TEST(CardV0, PhotoKeepsTheLabelsAtItsTopEdge)
{
    testsupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("D"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage photo(800, 480, QImage::Format_RGB32);
    photo.fill(QColor(40, 60, 80));
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(photo.save(folder + QStringLiteral("/D.jpg"), "JPG", 95));
    QALDataImageV0 record(QStringLiteral("D"), folder, folder, QALDeviceType::drone, QALDataFileType::image);
    QALAcousticsImagerCardV0 card(&record, 36, 48);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.resize(640, card.heightForWidth(640));
    card.show();
    // The picture area starts under the 48 px tool row; its top rows show
    // the label's band once the photo is read.
    const auto topRow = [&](int y) { return QColor(card.grab().toImage().pixel(320, 48 + y)); };
    ASSERT_TRUE(testsupport::waitFor([&] { return topRow(14).blue() > 60; })) << "the photo never came";
    for (int y : {1, 6, 12}) {
        EXPECT_GT(qGray(topRow(y).rgb()), 200) << "row " << y << " of the label's band is cut";
    }
}
