// "ir_list_data.json": the spots, areas and table rows of an infrared record.
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"
#include "fuzz_app_init.h"
#include "fuzz_temp_file.h"

#include <cstddef>
#include <cstdint>

// Writes each input to a temporary JSON file and loads it into an infrared record, ignoring the
// result. The file object is made once per process, while the record is new for each input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTempFile file("ir_list_data", ".json");
    if (!file.write(data, size))
        return 0;
    QALDataInfraredImageV1 record;
    (void)record.loadData(QString::fromStdString(file.path()));
    return 0;
}
