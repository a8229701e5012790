#include "devices/imager/data/qal_data_image_v1.h"

#include "testsupport/temp_dir.h"

#include "../cfg/log_capture.h"

#include <gtest/gtest.h>

#include <memory>

// A view may keep a table row after the record dropped it or is gone: the row
// must then neither mark nor name the record.
TEST(InfraredOwner, RowsHeldByAViewNeverReachADroppedRecord)
{
    LogCapture log;
    testsupport::TempDir dir;
    auto record = std::make_unique<QALDataImageV1>("F", dir.file("F.qdat"), dir.file("F"), QALDataFileType::image);
    auto row = record->infraredData.itemList().at(0);
    EXPECT_EQ(row->dataImageV1(), record.get());
    row->mark.set("a");
    EXPECT_TRUE(record->isModified);

    record->isModified = false;
    record->clearMemory();
    row->mark.set("b");
    EXPECT_FALSE(record->isModified);
    EXPECT_EQ(row->dataImageV1(), nullptr);

    auto other = std::make_unique<QALDataImageV1>("G", dir.file("G.qdat"), dir.file("G"), QALDataFileType::image);
    auto kept = other->infraredData.itemList().at(1);
    other.reset();
    EXPECT_EQ(kept->dataImageV1(), nullptr);
    kept->temperature.set("12.5"); // would write into the freed record
}
