#pragma once

// JPEGs in the forms photo tools write that Qt's writer does not: full
// colour resolution (4:4:4), arithmetic coding, restart markers. Written
// through libjpeg itself; a target that includes this links JPEG::JPEG.

#include <QByteArray>
#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace craft {

struct JpegForm {
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    // Colour at full resolution (4:4:4) rather than halved both ways (4:2:0).
    bool fullColour = false;
    // A restart marker after this many units (0: none).
    int restartUnits = 0;
    // Huffman tables made for the picture rather than the standard ones.
    bool optimised = false;
    // Colour halved across only (4:2:2).
    bool halvedAcross = false;
    // Written as grey (1), colour (3) or CMYK (4: the image's red, green,
    // blue and alpha as cyan, magenta, yellow and black).
    int components = 3;
};

namespace jpegcraft_detail {
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};
[[noreturn]] inline void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->back, 1); }
inline void quiet(j_common_ptr) {}
} // namespace jpegcraft_detail

namespace jpegcraft_detail {
struct Writing {
    jpeg_compress_struct info{};
    Failure failure{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
};

// Everything libjpeg may leave by its error exit, apart: nothing here lives
// past the jump back.
inline bool write(Writing& w, const QImage& rgb, const JpegForm& form)
{
    if (setjmp(w.failure.back))
        return false;
    jpeg_create_compress(&w.info);
    jpeg_mem_dest(&w.info, &w.out, &w.size);
    w.info.image_width = JDIMENSION(rgb.width());
    w.info.image_height = JDIMENSION(rgb.height());
    w.info.input_components = form.components;
    w.info.in_color_space = form.components == 1 ? JCS_GRAYSCALE : form.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, form.quality, TRUE);
    if (form.fullColour)
        w.info.comp_info[0].h_samp_factor = w.info.comp_info[0].v_samp_factor = 1;
    if (form.halvedAcross)
        w.info.comp_info[0].v_samp_factor = 1;
    w.info.optimize_coding = form.optimised ? TRUE : FALSE;
    if (form.progressive)
        jpeg_simple_progression(&w.info);
    w.info.arith_code = form.arithmetic ? TRUE : FALSE;
    w.info.restart_interval = static_cast<unsigned int>(form.restartUnits);
    jpeg_start_compress(&w.info, TRUE);
    while (w.info.next_scanline < w.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(w.info.next_scanline)));
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}
} // namespace jpegcraft_detail

// `image` (any format; written as RGB) as a JPEG of that form; empty when
// libjpeg refuses.
inline QByteArray jpeg(const QImage& image, const JpegForm& form)
{
    const QImage rgb = image.convertToFormat(form.components == 1   ? QImage::Format_Grayscale8
                                             : form.components == 4 ? QImage::Format_RGBA8888
                                                                     : QImage::Format_RGB888);
    jpegcraft_detail::Writing w;
    w.info.err = jpeg_std_error(&w.failure.manager);
    w.failure.manager.error_exit = jpegcraft_detail::fail;
    w.failure.manager.output_message = jpegcraft_detail::quiet;
    const bool written = jpegcraft_detail::write(w, rgb, form);
    jpeg_destroy_compress(&w.info);
    QByteArray bytes;
    if (written)
        bytes = QByteArray(reinterpret_cast<const char*>(w.out), int(w.size));
    std::free(w.out);
    return bytes;
}

} // namespace craft
