/*
 * Runs generated sample records through the real loading code and the infrared page, once as a
 * photo and once as a video. A helper writes the sample's files into a temporary folder and loads
 * the record from them; the tests then build the page on that record and look at its form. The
 * video test needs its fake player provider in place before the page is built.
 */
#include "../media/fake_provider.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "devices/imager/painter/qal_video_infrared_form_widget.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"

#include "samplegen/sample_infrared.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include "testsupport/qt_wait.h"

using namespace samplegen;

namespace {

// The record works on files inside dir, so callers declare dir first and let it outlive the
// record. A video gets four temperature frames for its three seconds, one each for seconds 0 to 3.
std::unique_ptr<QALDataImageV1> load(testsupport::TempDir& dir, Media media, InfraredLayout layout)
{
    SecondGenerationSpec spec;
    spec.fileName = "F";
    spec.media = media;
    spec.seconds = 3.0;
    InfraredSpec ir;
    ir.layout = layout;
    ir.frames = media == Media::video ? 4 : 1;
    ir.withMarks = true;
    EXPECT_TRUE(writeMembers(dir.file("F"), infraredMembers(spec, ir)));
    auto record = std::make_unique<QALDataImageV1>(
        "F", dir.file("F.qdat"), dir.file("F"), media == Media::video ? QALDataFileType::video : QALDataFileType::image);
    EXPECT_TRUE(record->loadInfo());
    return record;
}

// Looks for strong red at every seventh pixel in both directions, so a mark counts only if it
// covers a sampled point.
bool hasColour(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

} // namespace

TEST(IrSamples, PhotoPageRendersTheMarksAndTheGlobalExtremes)
{
    testsupport::TempDir dir;
    auto record = load(dir, Media::image, InfraredLayout::fullFrame);
    ASSERT_TRUE(record->infraredData.hasTemperatures());
    ASSERT_FALSE(record->infraredData.spList().empty());
    // Set before the page exists, so the form has the global extremes from its first layout.
    record->infraredData.showGlobalMaxMin.set(true);
    QALInfraredInfoPage page(record.get(), 2);
    auto* form = qobject_cast<QALImageInfraredFormWidget*>(page.form());
    ASSERT_NE(form, nullptr);
    const QImage picture = form->capture();
    EXPECT_TRUE(hasColour(picture)) << "the red maximum cross is drawn";
    EXPECT_FALSE(page.grab().isNull());
}

// Loading is asynchronous and the loaded second stays negative until the first one is in, hence
// the waits. Slider value 70 is 70 % of 3 s; the 2.1 s are rounded up to second 3, the last frame
// of the sample.
TEST(IrSamples, HeaderOnlyVideoLoadsTheSecondFromTheDecodedFrame)
{
    ProviderScope scope;
    scope.provider->videoDuration = 3s;
    testsupport::TempDir dir;
    auto record = load(dir, Media::video, InfraredLayout::headerOnly);
    QALInfraredInfoPage page(record.get(), 2);
    auto* form = qobject_cast<QALVideoInfraredFormWidget*>(page.form());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->hasPlayer());
    ASSERT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() >= 0; })) << "no second loaded";
    EXPECT_TRUE(QFileInfo::exists(form->cutPath()));
    EXPECT_EQ(form->loadedSecond(), 0);
    EXPECT_TRUE(record->infraredData.hasTemperatures());
    form->sliderMoved(70); // 2100 ms -> 3 s
    EXPECT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() == 3; })) << form->loadedSecond();
    EXPECT_FALSE(page.grab().isNull());
}
