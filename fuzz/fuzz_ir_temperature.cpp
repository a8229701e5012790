// The infrared temperature file, both layouts. The first four bytes give the
// frame size and position the record would ask for, the rest is the file.
#include "devices/imager/data/ir/qal_infrared_temperature_file.h"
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
    if (size < 4)
        return 0;
    static FuzzTempFile file("ir", "");
    if (!file.write(data + 4, size - 4))
        return 0;
    // Sizes up to 255 x 255 keep each input quick; the limits are checked
    // by the reader whatever they are.
    const int width = data[0];
    const int height = data[1];
    const int pos = int(int8_t(data[2]));
    const QString path = QString::fromStdString(file.path());
    if (data[3] & 1)
        (void)QALInfraredTemperatureFile::readFullFrame(path, width, height, pos);
    else
        (void)QALInfraredTemperatureFile::readHeaderFrame(path, width, height, pos);
    return 0;
}
