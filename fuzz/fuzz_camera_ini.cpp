// The kernel's camera INI file. The INI library reads files only, so the
// bytes go through a temporary file.
#include "fuzz_temp_file.h"
#include "kernel/qaldoacamconfig.h"

#include <iniparser.h>

#include <cstddef>
#include <cstdint>

namespace {

int dropIniMessage(const char*, ...)
{
    return 0;
}

} // namespace

// A syntax error per mutated line would otherwise fill the log.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    iniparser_set_error_callback(dropIniMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTempFile file("camera", ".ini");
    if (!file.write(data, size))
        return 0;
    QALDoaCamConfig config;
    if (config.load(file.path().c_str()) == QALDoaCamConfig::Status::Ok)
        (void)config.maxCaptureRow();
    return 0;
}
