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

#include "PictureBudget.h"
#include "PictureFacts.h"

namespace glintwell::platform {
namespace {

struct ErrorManager {
    jpeg_error_mgr mgr; // first, so the library's pointer is this object's
    std::jmp_buf jump;
    // Why the decode was abandoned, when it was not the library's error.
    PictureDecoder::Result why = PictureDecoder::Result::kDamaged;
};

[[noreturn]] void ExitOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void Abandon(j_common_ptr info, PictureDecoder::Result why) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->why = why;
    std::longjmp(errors->jump, 1);
}

// Nothing is printed. A warning that the data ended early, or that it is corrupt, ends the
// decode: the library would go on with made-up data. Other warnings (extra bytes between
// segments, odd but harmless header fields) leave the picture alone.
void NoteMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        Abandon(info, PictureDecoder::Result::kCutShort);
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_MUST_RESYNC:
        Abandon(info, PictureDecoder::Result::kDamaged);
    default:
        break;
    }
}

// Called by the library for every row of MCUs it reads and every few rows it puts out:
// ends the decode on a stop request, and at the scan after the last one allowed.
struct Progress {
    jpeg_progress_mgr mgr; // first, so the library's pointer is this object's
    const StopRequest* stop = nullptr;
};

void CheckProgress(j_common_ptr info) {
    const auto* progress = reinterpret_cast<const Progress*>(info->progress);
    if (progress->stop != nullptr && progress->stop->Requested())
        Abandon(info, PictureDecoder::Result::kStopRequested);
    if (!info->is_decompressor)
        return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > static_cast<int>(kMaxScans))
        Abandon(info, PictureDecoder::Result::kTooManyScans);
}

void PrintNothing(j_common_ptr) {}

// Everything one decode owns.
struct Context {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    Progress progress;
    std::unique_ptr<std::uint8_t[]> rows;
    bool created = false;
    ~Context() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

constexpr JDIMENSION kRowsAtOnce = 16;

PictureDecoder::Result Run(Context& c, std::span<const std::uint8_t> bytes, DecodedRowSink& sink) {
    // Beyond this the library would need a backing store, which it does not have: it
    // refuses the picture instead of allocating. The coefficients were checked against
    // the allowance before; a quarter more leaves room for the library's other buffers.
    const std::uint64_t allowed = WorkingBytesAllowed(ReadPictureFacts(bytes));
    c.info.mem->max_memory_to_use = static_cast<long>(allowed + allowed / 4);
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
        if (got == 0)
            return PictureDecoder::Result::kCutShort;
        sink.Rows(c.rows.get(), stride, got);
    }
    jpeg_finish_decompress(&c.info);
    return PictureDecoder::Result::kDone;
}

} // namespace

std::uint64_t LibjpegDecoder::HeldBytes(const PictureFacts& facts) const {
    return JpegHeldWhole(facts) ? JpegCoefficientBytes(facts) : 0;
}

PictureDecoder::Result LibjpegDecoder::Decode(std::span<const std::uint8_t> bytes,
                                              DecodedRowSink& sink, const StopRequest* stop) {
    const auto context = std::unique_ptr<Context>(new (std::nothrow) Context());
    if (!context)
        return Result::kNoMemory;
    Context& c = *context;
    c.info.err = jpeg_std_error(&c.errors.mgr);
    c.errors.mgr.error_exit = ExitOnError;
    c.errors.mgr.emit_message = NoteMessage;
    c.errors.mgr.output_message = PrintNothing;
    c.progress.mgr.progress_monitor = CheckProgress;
    c.progress.stop = stop;
    if (setjmp(c.errors.jump) != 0)
        return c.errors.mgr.msg_code == JERR_NO_BACKING_STORE ? Result::kNoMemory : c.errors.why;
    jpeg_create_decompress(&c.info);
    c.created = true;
    c.info.progress = &c.progress.mgr;
    return Run(c, bytes, sink);
}

} // namespace glintwell::platform
