// The RIFF chunk walk that finds a recording's format and samples.
#include "devices/imager/data/qal_data_tools.h"
#include "fuzz_app_init.h"
#include "fuzz_temp_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTempFile file("wav", ".wav");
    if (!file.write(data, size))
        return 0;
    (void)readWavLayout(QString::fromStdString(file.path()));
    return 0;
}
