#include "cfg/qal_config.h"
#include "pages/workpage/report/page/qal_report_home_page.h"
#include "pdf/qal_word.h"

#include "../cfg/log_capture.h"
#include "testsupport/picture_craft.h"
#include "testsupport/temp_dir.h"

#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// A small JPEG whose frame header announces width x height.
QByteArray announcingJpeg(int width, int height)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(30, 90, 150));
    return craft::announcing(craft::encoded(image, "JPG"), width, height);
}

} // namespace

// A refused picture is told once in the log, by its file, however often its
// place reads it: the cover's logo on every build of the cover page, the
// infrared picture of the Word document on every export.
TEST(PictureRefusals, AreToldOncePerFileHoweverOftenTheyAreRead)
{
    testsupport::TempDir dir;
    const QString logo = dir.file("logo.jpg");
    const QString infrared = dir.file("R1_ir.jpg");
    ASSERT_TRUE(testsupport::writeFile(logo, announcingJpeg(16000, 16000)));
    ASSERT_TRUE(testsupport::writeFile(infrared, announcingJpeg(16000, 16000)));
    LogCapture log;
    const bool logoSwitch = QALConfig::logoSwitch().get();
    const QString logoPath = QALConfig::homePageLogoPath().get();
    const auto restore = qScopeGuard([&] {
        QALConfig::homePageLogoPath().set(logoPath);
        QALConfig::logoSwitch().set(logoSwitch);
    });
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(logo);
    for (int build = 0; build < 2; ++build) {
        QALReportHomePage page;
        EXPECT_FALSE(page.logoBox()->logoShown());
    }
    for (int exportRun = 0; exportRun < 2; ++exportRun)
        EXPECT_FALSE(QALWord::rotateAndSaveImage(infrared, dir.file("infrared.png")));
    EXPECT_EQ(log.count(logo), 1);
    EXPECT_EQ(log.count(infrared), 1);
}
