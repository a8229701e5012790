// A discovery datagram: decoded as the listener decodes it, then parsed.
#include "fuzz_app_init.h"
#include "network_device/qal_udp_listen.h"

#include <QTextCodec>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65507) // the largest UDP payload
        return 0;
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(reinterpret_cast<const char*>(data), int(size), &state);
    if (state.invalidChars > 0)
        return 0;
    if (const auto device = QALUdpListen::parseUdp(text))
        (void)device->label();
    return 0;
}
