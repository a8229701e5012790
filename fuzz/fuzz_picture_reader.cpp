// Bytes as a picture: a camera's thumbnail at a tile's size, then the same
// bytes under a tile's budget at the size of a report's mark. Besides the
// sanitizers' findings, the target stops on a header passed over its budget,
// a picture decoded without its header passing, and a picture decoded larger
// than the size asked (or than the header said when none was asked).
#include "fuzz_app_init.h"
#include "utils/qal_picture_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fuzzPictureFail(const QString& why)
{
    std::fprintf(stderr, "fuzz_picture_reader: %s\n", qPrintable(why));
    std::abort();
}

void fuzzPictureCheck(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown)
{
    const QALPictureHeader header = QALPictureReader::header(bytes, budget, shown);
    if (header.ok() && header.decodeBytes > budget.maxDecodeBytes)
        fuzzPictureFail(QStringLiteral("header passed over its budget"));
    QString refusal;
    const QImage image = QALPictureReader::decode(bytes, shown, budget, &refusal);
    if (image.isNull())
        return;
    if (!header.ok())
        fuzzPictureFail(QStringLiteral("decoded a refused picture: ") + header.refusal);
    const QSize asked = header.size.scaled(shown, Qt::KeepAspectRatioByExpanding);
    const QSize bound = asked.width() < header.size.width() ? asked : header.size;
    if (image.width() > bound.width() + 1 || image.height() > bound.height() + 1)
        fuzzPictureFail(QStringLiteral("decoded %1x%2 for %3x%4")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(bound.width())
                            .arg(bound.height()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    fuzzPictureCheck(bytes, QALPictureBudget::cameraThumbnail(), QSize(160, 130));
    fuzzPictureCheck(bytes, QALPictureBudget::tile(), QSize(64, 48));
    return 0;
}
