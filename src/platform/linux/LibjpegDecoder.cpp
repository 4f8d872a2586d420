// JPEG decoding through libjpeg-turbo, row by row into the sink. The library reports
// errors through longjmp, so everything that must be released lives in one context
// outside the jump's reach and nothing with a destructor is made after setjmp.

#include "LibjpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace glintwell::platform {
namespace {

struct ErrorManager {
    jpeg_error_mgr mgr; // first, so the library's pointer is this object's
    std::jmp_buf jump;
    bool cut = false; // the library met the end of the data and filled the rest
};

[[noreturn]] void ExitOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

// Warnings are not printed; those that say the data ended early mark the picture as cut.
void NoteMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 &&
        (errors->mgr.msg_code == JWRN_JPEG_EOF || errors->mgr.msg_code == JWRN_HIT_MARKER)) {
        errors->cut = true;
    }
}

void PrintNothing(j_common_ptr) {}

// Everything one decode owns.
struct Context {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    std::unique_ptr<std::uint8_t[]> rows;
    bool created = false;
    ~Context() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

constexpr JDIMENSION kRowsAtOnce = 16;

PictureDecoder::Result Run(Context& c, std::span<const std::uint8_t> bytes, DecodedRowSink& sink) {
    jpeg_mem_src(&c.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&c.info, TRUE) != JPEG_HEADER_OK)
        return PictureDecoder::Result::kDamaged;
    if (c.info.data_precision != 8)
        return PictureDecoder::Result::kUnsupported;
    RowLayout layout = RowLayout::kRgb;
    switch (c.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        c.info.out_color_space = JCS_GRAYSCALE;
        layout = RowLayout::kGrey;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        c.info.out_color_space = JCS_RGB;
        break;
    default:
        return PictureDecoder::Result::kUnsupported;
    }
    c.info.dct_method = JDCT_ISLOW;
    c.info.do_fancy_upsampling = TRUE;
    if (!sink.Begin(c.info.image_width, c.info.image_height, layout))
        return PictureDecoder::Result::kStopped;
    if (!jpeg_start_decompress(&c.info))
        return PictureDecoder::Result::kDamaged;
    const std::size_t stride = std::size_t{c.info.output_width} * c.info.output_components;
    c.rows.reset(new (std::nothrow) std::uint8_t[stride * kRowsAtOnce]);
    if (!c.rows)
        return PictureDecoder::Result::kNoMemory;
    JSAMPROW pointers[kRowsAtOnce];
    for (JDIMENSION i = 0; i < kRowsAtOnce; ++i)
        pointers[i] = c.rows.get() + i * stride;
    while (c.info.output_scanline < c.info.output_height) {
        const JDIMENSION want = std::min(kRowsAtOnce, c.info.output_height - c.info.output_scanline);
        const JDIMENSION got = jpeg_read_scanlines(&c.info, pointers, want);
        if (got == 0 || c.errors.cut)
            return PictureDecoder::Result::kCutShort;
        sink.Rows(c.rows.get(), stride, got);
    }
    jpeg_finish_decompress(&c.info);
    return c.errors.cut ? PictureDecoder::Result::kCutShort : PictureDecoder::Result::kDone;
}

} // namespace

PictureDecoder::Result LibjpegDecoder::Decode(std::span<const std::uint8_t> bytes,
                                              DecodedRowSink& sink) {
    const auto context = std::unique_ptr<Context>(new (std::nothrow) Context());
    if (!context)
        return Result::kNoMemory;
    Context& c = *context;
    c.info.err = jpeg_std_error(&c.errors.mgr);
    c.errors.mgr.error_exit = ExitOnError;
    c.errors.mgr.emit_message = NoteMessage;
    c.errors.mgr.output_message = PrintNothing;
    if (setjmp(c.errors.jump) != 0)
        return c.errors.cut ? Result::kCutShort : Result::kDamaged;
    jpeg_create_decompress(&c.info);
    c.created = true;
    return Run(c, bytes, sink);
}

} // namespace glintwell::platform
