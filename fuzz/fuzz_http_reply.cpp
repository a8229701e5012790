// One HTTP answer as a camera sends it, read by the download's parser. The
// first byte sets the size of the pieces the rest arrives in and whether the
// connection closes after it. Besides the sanitizers' findings, the target
// stops when the pieces are read otherwise than the answer in one go, when
// the parser holds more unparsed bytes than its limits allow, or when it
// gives more body than the answer announced, or takes an interim (1xx)
// answer for the final one.
#include "fuzz_app_init.h"
#include "network_device/qal_http_response_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Small limits, so that short inputs reach them.
QALHttpResponseParser::Limits limits()
{
    QALHttpResponseParser::Limits l;
    l.maxHeadBytes = 512;
    l.maxHeaderLines = 8;
    l.maxChunkLineBytes = 16;
    l.maxTrailerBytes = 64;
    return l;
}

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "fuzz_http_reply: %s\n", why);
    std::abort();
}

struct Outcome {
    QALHttpResponseParser::State state;
    QString error;
    int status;
    qint64 length;
    QByteArray body;
};

Outcome read(const char* data, int size, int piece, bool close)
{
    QALHttpResponseParser parser(limits());
    QByteArray body;
    for (int at = 0; at < size; at += piece) {
        const int n = qMin(piece, size - at);
        const qint64 before = body.size();
        const bool ended = parser.state() == QALHttpResponseParser::State::done ||
                           parser.state() == QALHttpResponseParser::State::failed;
        parser.feed(data + at, n, body);
        if (ended && body.size() != before)
            fail("body after the end");
        if (parser.buffered() > limits().maxHeadBytes)
            fail("unparsed bytes beyond the limits");
        if (parser.bodyBytes() != body.size())
            fail("body count differs from the body");
        if (parser.contentLength() >= 0 && body.size() > parser.contentLength())
            fail("more body than announced");
        if (parser.headParsed() && parser.status() < 200)
            fail("an interim answer taken for the final one");
        const bool inBody = parser.state() == QALHttpResponseParser::State::body ||
                            parser.state() == QALHttpResponseParser::State::done;
        if (inBody != parser.headParsed() && parser.state() != QALHttpResponseParser::State::failed)
            fail("head state inconsistent");
    }
    if (close) {
        const bool ends = parser.closed();
        if (ends != (parser.state() == QALHttpResponseParser::State::done))
            fail("close answered otherwise than the state");
    }
    return {parser.state(), parser.error(), parser.status(), parser.contentLength(), body};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzAppInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int piece = (data[0] >> 1) + 1;
    const bool close = data[0] & 1;
    const char* answer = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);
    const Outcome whole = read(answer, n, qMax(n, 1), close);
    const Outcome pieces = read(answer, n, piece, close);
    if (whole.state != pieces.state || whole.error != pieces.error || whole.status != pieces.status ||
        whole.length != pieces.length || whole.body != pieces.body)
        fail("pieces read otherwise than the whole");
    return 0;
}
