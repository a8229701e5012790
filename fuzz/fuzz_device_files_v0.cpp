// A first-generation device's files: "itemInfo.ini" (GBK, the device's INI
// grammar) and "info.dat" (header, key lines, point rows). The first byte
// picks the file, the rest is its content.
#include "devices/imager/data/v0/qal_device_files_v0.h"
#include "fuzz_app_init.h"

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the strict decoders and line parsers of two device files. Logging is
// silenced once at start; after that each input is routed by its first byte to one reader, which
// gives up early when decoding or the header fails. Results are dropped, since only crashes and
// sanitizer reports count.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

namespace {

void readItemInfo(const QByteArray& bytes)
{
    if (const auto text = QALDeviceFilesV0::decodeGbkStrict(bytes))
        (void)QALDeviceFilesV0::parseIni(text->split(QLatin1Char('\n')), QALDeviceFilesV0::itemInfoSections());
}

void readInfoDat(const QByteArray& bytes, bool gasScene)
{
    const auto text = QALDeviceFilesV0::decodeUtf8Strict(bytes);
    if (!text)
        return;
    const QStringList lines = QALDeviceFilesV0::splitLines(*text);
    if (lines.isEmpty())
        return;
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    (void)QALDeviceFilesV0::headerDateTime(header.first());
    const auto count = QALDeviceFilesV0::headerLineCount(header);
    if (!count || *count < 0 || *count > lines.size())
        return;
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (i < *count) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon >= 0) {
                (void)QALDeviceFilesV0::parseDouble(line.mid(colon + 1));
                (void)QALDeviceFilesV0::parseInt(line.mid(colon + 1));
                if (line.startsWith(QLatin1String("LossUnit:"))) {
                    // "LossUnit:" is 9 characters long, so mid(9) starts right after the colon.
                    if (const auto unit = QALDeviceFilesV0::parseInt(line.mid(9)))
                        (void)QALDeviceFilesV0::currencyLabel(*unit);
                }
            }
        } else {
            (void)QALDeviceFilesV0::parsePointRow(line, gasScene);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Skips the selector byte; an input of one byte gives empty content.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    // The remainder picks the case: 3 gives 0, the INI file; 4 gives 1, and 5 gives 2, the same
    // info.dat reader with gasScene off and on.
    switch (data[0] % 3) {
    case 0:
        readItemInfo(bytes);
        break;
    case 1:
        readInfoDat(bytes, false);
        break;
    default:
        readInfoDat(bytes, true);
        break;
    }
    return 0;
}
