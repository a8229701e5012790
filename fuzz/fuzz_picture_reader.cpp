// Bytes as a picture: a camera's thumbnail at a tile's size, then the same
// bytes under a tile's budget at the size of a report's mark, every scan of
// a JPEG walked. Besides the
// sanitizers' findings, the target stops on a header passed over its budget,
// a picture decoded without its header passing, a picture decoded larger
// than the size asked (or than the header said when none was asked; stood on
// its side when its tag says so), and a decoder handed more than was given.
#include "fuzz_app_init.h"
#include "utils/picture/qal_picture_reader.h"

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
    QALPictureHeader seen;
    const QImage image = QALPictureReader::decode(bytes, shown, budget, &refusal, &seen);
    // The rebuilt stream: at most a small orientation segment and an end more.
    // One rule: what the header passes the decode reads, what the decode
    // refuses the header refuses.
    if (seen.refusal != header.refusal || seen.scanBytesRead != header.scanBytesRead)
        fuzzPictureFail(QStringLiteral("header and decode disagree: '%1' / '%2'").arg(header.refusal, seen.refusal));
    if (seen.decoderBytes > bytes.size() + 64)
        fuzzPictureFail(QStringLiteral("the decoder was handed %1 bytes of %2").arg(seen.decoderBytes).arg(bytes.size()));
    if (image.isNull())
        return;
    if (!header.ok())
        fuzzPictureFail(QStringLiteral("decoded a refused picture: ") + header.refusal);
    const bool sideways = header.shownSize != header.size;
    const QSize asked = header.size.scaled(sideways ? shown.transposed() : shown, Qt::KeepAspectRatioByExpanding);
    QSize bound = asked.width() < header.size.width() ? asked : header.size;
    if (sideways)
        bound.transpose();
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
    // A JPEG's scans walked however little data they hold.
    QALPictureReader::setWalkEveryScanForTesting(true);
    fuzzPictureCheck(bytes, QALPictureBudget::tile(), QSize(64, 48));
    QALPictureReader::setWalkEveryScanForTesting(false);
    return 0;
}
