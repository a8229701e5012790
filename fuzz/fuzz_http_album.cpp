// A device's HTTP reply body with its albums, parsed for a device that the
// target's own controller names as current (no network is touched), then
// sorted and filtered as the album screen does. Besides the sanitizers'
// findings, the target stops on an album kept with a name that is not a plain
// path component or without files, and on a download path outside its base.
#include "fuzz_app_init.h"
#include "fuzz_json_reply.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "network_device/qal_network_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QALNetworkController* controller = nullptr;
QALHttpDevice* device = nullptr;

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fuzz_http_album: %s\n", qPrintable(why));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    controller = new QALNetworkController;
    controller->currentDevice.set(QALUdpData{QStringLiteral("0001"), QStringLiteral("QAL-D5"), QStringLiteral("192.0.2.7")});
    device = new QALHttpDevice(controller);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QALJson> answer = fuzzJsonReply(data, size);
    if (!answer)
        return 0;
    const auto albums = device->parseAlbum(*answer);
    if (!albums)
        return 0;
    const QString base = QStringLiteral("/tmp/tarvik_fuzz_downloads");
    for (const QALAlbumEntityPtr& album : *albums) {
        if (!QALNetworkText::isPlainComponent(album->name) || album->photos.isEmpty())
            fail(QStringLiteral("album kept: ") + album->name);
        for (const auto& photo : album->photos)
            if (const auto path = QALHttpDevice::localFilePath(*photo, base); path && !path->startsWith(base + QLatin1Char('/')))
                fail(QStringLiteral("download path outside its base: ") + *path);
        album->updateSort();
        album->updateFilterWithTime(*controller);
    }
    return 0;
}
