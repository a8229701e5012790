// A device's HTTP reply body with the photo list of an album.
#include "fuzz_app_init.h"
#include "fuzz_json_reply.h"
#include "network_device/qal_http_device.h"

#include <cstddef>
#include <cstdint>

// Parses arbitrary bytes as a JSON reply, reads a photo list from it and derives a local download
// path for each photo. Bodies that are not JSON end early, and the paths are computed but not
// checked here.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QALJson> answer = fuzzJsonReply(data, size);
    if (!answer)
        return 0;
    if (const auto photos = QALHttpDevice::parsePhotoData(*answer, QStringLiteral("album"), QStringLiteral("dev-1"))) {
        for (const auto& photo : *photos)
            (void)QALHttpDevice::localFilePath(*photo, QStringLiteral("/tmp/tarvik_fuzz_downloads"));
    }
    return 0;
}
