// Encodes one sample video. The sample generator runs this program rather
// than linking FFmpeg itself, so that nothing that uses the generator loads
// FFmpeg (and what FFmpeg loads) into its own process.
//
//   sample_video OUT.mp4 SECONDS WIDTH HEIGHT

#include "samplegen/sample_gen.h"

#include <QColor>
#include <QFile>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <vector>

namespace samplegen {

namespace {

// Sets the time base, the frame rate and the keyframe distance together, so one tick is 1/25 s and
// a keyframe comes at least once a second.
constexpr int fps = 25;

// Everything FFmpeg allocated for one file, freed in any case.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Belongs to the format context and is released with it, so the destructor does not free it
    // separately.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;

    // The FFmpeg free functions used here accept null, which lets encode return at any step with
    // only some members set. The output file has to be closed first, because avformat_free_context
    // does not close pb.
    ~Encoder()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (null: flush) and writes what the encoder gives back.
    bool send(AVFrame* f)
    {
        // Draining all packets after each frame leaves the encoder ready to take the next one.
        if (avcodec_send_frame(codec, f) < 0)
            return false;
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame, EOF that the flush is complete; both
            // end a successful call.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Each frame lasts one tick, so the file's length counts the last one.
            if (packet->duration == 0)
                packet->duration = 1;
            // Converts from encoder ticks to the stream's time base, which the muxer may have
            // changed while writing the header. If that is 1/12800, one tick becomes 512 and frame
            // 3 lands at 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the next round can
            // reuse it without an unref.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

// Copies the one-row gradient into every row, then draws the white bar over it. The gradient must
// hold width pixels and rgb width * height. A bar that runs past the right edge is cut off there.
void paintFrame(std::vector<uint32_t>& rgb, const std::vector<uint32_t>& gradient, int width, int height, int index,
                int count)
{
    const int bar = videoBarColumn(index, count, width);
    for (int y = 0; y < height; ++y) {
        uint32_t* line = rgb.data() + size_t(y) * size_t(width);
        std::copy(gradient.begin(), gradient.end(), line);
        for (int x = bar; x < std::min(width, bar + videoBarWidth); ++x)
            line[x] = 0xffffffffu;
    }
}

bool encode(const QString& path, double seconds, int width, int height)
{
    av_log_set_level(AV_LOG_ERROR);
    Encoder e;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&e.format, nullptr, "mp4", file.constData()) < 0 || !e.format)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return false;
    e.codec = avcodec_alloc_context3(codec);
    e.stream = avformat_new_stream(e.format, nullptr);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.codec || !e.stream || !e.frame || !e.packet)
        return false;
    e.codec->width = width;
    e.codec->height = height;
    e.codec->time_base = AVRational{1, fps};
    e.codec->framerate = AVRational{fps, 1};
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->gop_size = fps;
    e.codec->flags |= AV_CODEC_FLAG_QSCALE;
    // Together with the QSCALE flag this asks for a constant quantizer of 6 instead of a target
    // bit rate.
    e.codec->global_quality = FF_QP2LAMBDA * 6;
    // MP4 keeps the codec headers in the file header rather than in the packets. The flag must be
    // set before avcodec_open2 to have an effect.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec, codec, nullptr) < 0)
        return false;
    // Runs after the encoder is opened, so the header data created there is copied too.
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        return false;
    e.stream->time_base = e.codec->time_base;
    if (avio_open(&e.format->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(e.format, nullptr) < 0)
        return false;

    e.frame->format = e.codec->pix_fmt;
    e.frame->width = width;
    e.frame->height = height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return false;
    // A 0xAARRGGBB value lies in memory as B, G, R, A on a little-endian machine, hence BGRA as
    // the source format.
    e.scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
    if (!e.scaler)
        return false;

    const int count = videoFrameCount(seconds);
    const int hue = 200;
    std::vector<uint32_t> gradient(static_cast<size_t>(width));
    // Brightness climbs from 60 at the left edge to 180 at the right. The max avoids a division by
    // zero for a width of 1.
    for (int x = 0; x < width; ++x)
        gradient[size_t(x)] = QColor::fromHsv(hue, 120, 60 + 120 * x / std::max(1, width - 1)).rgb();
    std::vector<uint32_t> rgb(size_t(width) * size_t(height));
    for (int i = 0; i < count; ++i) {
        paintFrame(rgb, gradient, width, height, i, count);
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer before it is overwritten.
        if (av_frame_make_writable(e.frame) < 0)
            return false;
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
        const int stride[1] = {width * 4};
        sws_scale(e.scaler, src, stride, 0, height, e.frame->data, e.frame->linesize);
        // Counted in ticks of 1/25 s, so frame 50 is shown at 2 s.
        e.frame->pts = i;
        if (!e.send(e.frame))
            return false;
    }
    // Fetches packets the encoder still holds; they must be written before the trailer.
    if (!e.send(nullptr))
        return false;
    return av_write_trailer(e.format) >= 0;
}

} // namespace
} // namespace samplegen

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const double seconds = std::atof(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    // The range test on seconds is negated as a whole so that NaN is rejected too. Bad arguments
    // exit with 2, a failed encode with 1.
    if (width < 2 || height < 2 || width > 4096 || height > 4096 || !(seconds >= 0.0 && seconds <= 600.0))
        return 2;
    // YUV420P halves the colour planes, so odd sizes are rounded down to even: 321 becomes 320.
    // The minimum of 2 keeps the result above zero.
    return samplegen::encode(out, seconds, width & ~1, height & ~1) ? 0 : 1;
}
