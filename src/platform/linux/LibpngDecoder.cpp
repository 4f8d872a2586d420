// PNG decoding through libpng, row by row into the sink. The library reports errors
// through longjmp, so everything that must be released lives in one context outside the
// jump's reach and nothing with a destructor is made after setjmp.

#include "LibpngDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "PictureBudget.h"

namespace glintwell::platform {
namespace {

// Everything one decode owns.
struct Context {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t read = 0;
    bool cut = false;          // the data ended where more was needed
    bool reading_rows = false; // a warning now means damaged picture data
    bool damaged = false;
    std::unique_ptr<std::uint8_t[]> rows;
    std::unique_ptr<png_bytep[]> pointers;
    ~Context() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

Context& Of(png_structp png) { return *static_cast<Context*>(png_get_io_ptr(png)); }

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    Context& c = Of(png);
    if (c.bytes.size() - c.read < count) {
        c.cut = true;
        png_error(png, "the data ends early");
    }
    std::memcpy(out, c.bytes.data() + c.read, count);
    c.read += count;
}

[[noreturn]] void ExitOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings about ancillary chunks leave the picture alone; one while the rows are read
// means their data is damaged.
void NoteWarning(png_structp png, png_const_charp) {
    auto* c = static_cast<Context*>(png_get_error_ptr(png));
    if (c->reading_rows)
        c->damaged = true;
}

constexpr std::uint32_t kRowsAtOnce = 16;

PictureDecoder::Result Run(Context& c, DecodedRowSink& sink, const StopRequest* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->Requested(); };
    png_set_read_fn(c.png, &c, ReadBytes);
    png_read_info(c.png, c.info);
    const png_uint_32 width = png_get_image_width(c.png, c.info);
    const png_uint_32 height = png_get_image_height(c.png, c.info);
    const int interlace = png_get_interlace_type(c.png, c.info);

    // Palette to RGB, grey below 8 bits to 8 bits, tRNS to an alpha channel; 16-bit samples
    // by their high byte; grey to RGB. No gamma or colour handling is asked for.
    png_set_expand(c.png);
    png_set_strip_16(c.png);
    png_set_gray_to_rgb(c.png);
    const int passes = png_set_interlace_handling(c.png);
    png_read_update_info(c.png, c.info);
    const int channels = png_get_channels(c.png, c.info);
    if (png_get_bit_depth(c.png, c.info) != 8 || (channels != 3 && channels != 4))
        return PictureDecoder::Result::kUnsupported;
    if (!sink.Begin(width, height, channels == 4 ? RowLayout::kRgba : RowLayout::kRgb))
        return PictureDecoder::Result::kStopped;

    const std::size_t stride = png_get_rowbytes(c.png, c.info);
    // An interlaced picture's passes each fill part of every row, so it is held whole.
    const std::size_t held = interlace != PNG_INTERLACE_NONE ? height : kRowsAtOnce;
    c.rows.reset(new (std::nothrow) std::uint8_t[stride * held]);
    c.pointers.reset(new (std::nothrow) png_bytep[held]);
    if (!c.rows || !c.pointers)
        return PictureDecoder::Result::kNoMemory;
    for (std::size_t i = 0; i < held; ++i)
        c.pointers[i] = c.rows.get() + i * stride;

    c.reading_rows = true;
    if (interlace != PNG_INTERLACE_NONE) {
        std::memset(c.rows.get(), 0, stride * held);
        // Each pass goes over every row (skipping those it has no pixels in), a few at a
        // time so that a stop request is seen.
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < height; y += kRowsAtOnce) {
                if (stopped())
                    return PictureDecoder::Result::kStopRequested;
                png_read_rows(c.png, c.pointers.get() + y, nullptr,
                              std::min(kRowsAtOnce, height - y));
            }
        }
        if (c.damaged)
            return PictureDecoder::Result::kDamaged;
        for (std::uint32_t y = 0; y < height; y += kRowsAtOnce)
            sink.Rows(c.pointers[y], stride, std::min(kRowsAtOnce, height - y));
    } else {
        for (std::uint32_t y = 0; y < height;) {
            if (stopped())
                return PictureDecoder::Result::kStopRequested;
            const std::uint32_t n = std::min(kRowsAtOnce, height - y);
            png_read_rows(c.png, c.pointers.get(), nullptr, n);
            if (c.damaged)
                return PictureDecoder::Result::kDamaged;
            sink.Rows(c.rows.get(), stride, n);
            y += n;
        }
    }
    c.reading_rows = false;
    png_read_end(c.png, nullptr);
    return PictureDecoder::Result::kDone;
}

} // namespace

std::uint64_t LibpngDecoder::HeldBytes(const PictureFacts& facts) const {
    return facts.interlaced ? DecodedPictureBytes(facts, 4) : 0;
}

PictureDecoder::Result LibpngDecoder::Decode(std::span<const std::uint8_t> bytes,
                                             DecodedRowSink& sink, const StopRequest* stop) {
    const auto context = std::unique_ptr<Context>(new (std::nothrow) Context());
    if (!context)
        return Result::kNoMemory;
    Context& c = *context;
    c.bytes = bytes;
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, ExitOnError, NoteWarning);
    if (c.png == nullptr)
        return Result::kNoMemory;
    c.info = png_create_info_struct(c.png);
    if (c.info == nullptr)
        return Result::kNoMemory;
    // The size limit is the sink's; libpng's own would refuse earlier with another reason.
    png_set_user_limits(c.png, 0x7fffffff, 0x7fffffff);
    if (setjmp(png_jmpbuf(c.png)) != 0)
        return c.cut ? Result::kCutShort : Result::kDamaged;
    return Run(c, sink, stop);
}

} // namespace glintwell::platform
