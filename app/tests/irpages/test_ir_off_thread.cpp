#include "../reportpages/slow_decodes.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "utils/picture/qal_picture_reader.h"

#include "samplegen/sample_infrared.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace samplegen;

namespace {

// An infrared import: the measurement, its temperature table and photo.
constexpr testsupport::WaitBound kInfraredImportBound = testsupport::buildBound().times(2);

constexpr int kSlowDecodeMs = 1500;

} // namespace

// Importing a header-only infrared photo record whose picture is slow to
// decode: the record loads at once with the frame's header, the pixels follow
// from the pictures' pool without marking the record, and the form shows its
// placeholder until the photo has come. A picture that cannot be read drops
// the estimated frame and is told in the form. The window's thread is never
// held by the decode.
TEST(OffThreadPictures, AnInfraredImportAndItsFormNeverHoldTheWindow)
{
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "a slow picture" : "a refused picture");
        testsupport::TempDir dir;
        SecondGenerationSpec spec;
        spec.fileName = "F";
        spec.seconds = 1.0;
        InfraredSpec ir;
        ir.layout = InfraredLayout::headerOnly;
        Members members = infraredMembers(spec, ir);
        if (!readable)
            members["F_ir.jpg"] = QByteArray(4096, 'x');
        ASSERT_TRUE(writeMembers(dir.file("F"), members));

        SlowDecodes slow(kSlowDecodeMs);
        // The import's own work (its sound files among it) is not watched by
        // time: no decode of it may run on the window's thread.
        auto record = std::make_unique<QALDataImageV1>("F", dir.file("F.qdat"), dir.file("F"), QALDataFileType::image);
        ASSERT_TRUE(record->loadInfo());
        EXPECT_TRUE(record->infraredData.estimating()) << "the estimate waits for the picture";

        // From here on the window's thread is watched: the estimate's arrival,
        // the form with its placeholder, the photo's arrival.
        slow.watchTheWindow();
        QALImageInfraredFormWidget* form = nullptr;
        bool pendingAtFirst = false;
        QTimer::singleShot(0, [&] {
            form = new QALImageInfraredFormWidget(record->getInfraredPhoto(), record.get(), {});
            form->resize(288, 384);
            pendingAtFirst = form->photoPending();
        });
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return form && !record->infraredData.estimating() && !form->photoPending(); }, kInfraredImportBound));
        std::unique_ptr<QALImageInfraredFormWidget> own(form);
        EXPECT_EQ(slow.onWindowsThread(), 0) << "a picture was decoded on the window's thread";
        EXPECT_EQ(slow.waitedOutByTheWindow(), 0) << "the window's thread waited for a decode";
        EXPECT_TRUE(pendingAtFirst) << "the form waited for the photo";
        EXPECT_FALSE(record->isModified) << "derived pixels are no edit";

        const QALDataInfraredImageV1& data = record->infraredData;
        const QImage shot = form->capture();
        // The form is the frame turned a quarter turn: buffer row r is at view x H - 1 - r.
        const QRgb middle = shot.pixel(shot.width() / 2, 20);
        if (readable) {
            ASSERT_TRUE(data.hasTemperatures());
            EXPECT_NEAR(data.findTemperature(ir.height - 1 - ir.maxRow, ir.maxCol), ir.tMax, 0.05);
            EXPECT_NEAR(data.findTemperature(ir.height - 1 - ir.minRow, ir.minCol), ir.tMin, 0.05);
            EXPECT_FALSE(form->photoRefused());
            EXPECT_NEAR(qGray(middle), 128, 12) << "the photo is shown";
        } else {
            EXPECT_FALSE(data.hasTemperatures()) << "an unreadable picture leaves no estimated frame";
            EXPECT_TRUE(form->photoRefused());
            EXPECT_LT(qGray(middle), 0x40) << "the placeholder stays";
        }
    }
}
