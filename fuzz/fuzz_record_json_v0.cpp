// "info.json" and "mark.json" of a first-generation record, loaded the way the
// record list loads them (a video record without media: no OCR, no audio).
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "fuzz_app_init.h"
#include "fuzz_record_json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !writeRecordJson(dir, data, size))
        return 0;
    QALDataImageV0 record(QStringLiteral("REC"), dir.path(), dir.path(), QALDeviceType::firstGeneration,
                          QALDataFileType::video);
    (void)record.loadInfo();
    return 0;
}
