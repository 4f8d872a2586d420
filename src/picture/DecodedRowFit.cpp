// Rows decoded elsewhere (the platform's JPEG and PNG decoders), put into the planar rows
// that the fit folds into the screen raster.

#include "DecodedRowFit.h"

#include <new>

namespace glintwell {

// Turns rows of interleaved samples into planar blue, green and red and hands them to the screen
// fit in batches. Begin comes first: it checks the size, obtains one buffer for the batch and the
// column sums, and sets up the fit. AddRows converts each row, blending transparency onto the
// margin colour, and folds whenever the batch is full; Finish folds the remainder and completes
// the fit. A non-null batch_ marks a picture in progress, so after a refused Begin or a Finish,
// AddRows does nothing and Finish returns false.
std::uint32_t BytesPerPixel(RowLayout layout) {
    switch (layout) {
    case RowLayout::kGrey:
        return 1;
    case RowLayout::kRgb:
    case RowLayout::kBgr:
        return 3;
    case RowLayout::kRgba:
    case RowLayout::kBgra:
        return 4;
    }
    return 3;
}

bool DecodedRowFit::SizeAllowed(std::uint32_t width, std::uint32_t height) {
    // Both limits apply: 65,535 x 2,048 is 134,215,680 pixels and passes, while 65,535 x 2,049 is
    // 134,281,215 and is refused.
    return width <= kMaxSide && height <= kMaxSide &&
           std::uint64_t{width} * height <= kMaxPixels;
}

DecodedRowFit::Start DecodedRowFit::Begin(std::uint32_t width, std::uint32_t height,
                                          RowLayout layout, std::uint8_t* raster,
                                          Orientation orientation, const FitChoice& choice) {
    storage_.reset();
    batch_ = nullptr;
    column_sums_ = nullptr;
    rows_done_ = batched_ = 0;
    width_ = height_ = 0;
    transparency_on_edge_ = false;
    if (width == 0 || height == 0) {
        return Start::kZeroSize;
    }
    if (!SizeAllowed(width, height)) {
        return Start::kTooLarge;
    }
    width_ = width;
    height_ = height;
    layout_ = layout;
    const std::size_t planar = std::size_t{width} * 3;
    // Rounded up to a multiple of 64 so that the 16-bit column sums start at an even offset behind
    // the byte rows: a width of 5 gives 15 x 16 = 240, rounded to 256.
    const std::size_t batch_bytes = (planar * kBatchRows + 63) & ~std::size_t{63};
    storage_.reset(new (std::nothrow) std::uint8_t[batch_bytes + planar * 2]);
    if (!storage_) {
        return Start::kNoMemory;
    }
    batch_ = storage_.get();
    column_sums_ = reinterpret_cast<std::uint16_t*>(storage_.get() + batch_bytes);
    const bool alpha = layout == RowLayout::kRgba || layout == RowLayout::kBgra;
    margin_ = choice.margin.from_edge ? MarginColour{} : choice.margin;
    // With alpha and an edge margin, the ring is gathered from the source pixels, since the planar
    // rows no longer carry the alpha that weights them.
    ring_here_ = alpha && choice.margin.from_edge;
    transparency_on_edge_ = ring_here_;
    fit_.ring_from_rows = !ring_here_;
    fit_.Compute(width, height, orientation, choice.mode);
    fit_.Begin(raster, column_sums_, choice.margin);
    return Start::kOk;
}

void DecodedRowFit::AddRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count) {
    if (batch_ == nullptr) {
        return; // not begun, or finished
    }
    const std::size_t planar = std::size_t{width_} * 3;
    // Rows still in the batch count too: with a height of 20, 16 folded and 4 batched rows end the
    // loop.
    for (std::uint32_t r = 0; r < count && rows_done_ + batched_ < height_; ++r) {
        const std::uint8_t* in = rows + r * stride;
        std::uint8_t* blue = batch_ + batched_ * planar;
        std::uint8_t* green = blue + width_;
        std::uint8_t* red = green + width_;
        switch (layout_) {
        case RowLayout::kGrey:
            for (std::uint32_t x = 0; x < width_; ++x) {
                blue[x] = green[x] = red[x] = in[x];
            }
            break;
        case RowLayout::kRgb:
        case RowLayout::kBgr: {
            const bool rgb = layout_ == RowLayout::kRgb;
            // The planes lie blue, green, red whatever the source order, so only the targets of
            // the outer two samples swap.
            std::uint8_t* first = rgb ? red : blue;
            std::uint8_t* last = rgb ? blue : red;
            for (std::uint32_t x = 0; x < width_; ++x, in += 3) {
                first[x] = in[0];
                green[x] = in[1];
                last[x] = in[2];
            }
            break;
        }
        case RowLayout::kRgba:
        case RowLayout::kBgra: {
            const bool rgb = layout_ == RowLayout::kRgba;
            std::uint8_t* first = rgb ? red : blue;
            std::uint8_t* last = rgb ? blue : red;
            if (ring_here_) {
                // Must precede the blending loop, which moves `in` off the row's start.
                AddRingPixels(in, rgb);
            }
            // (c x a + m x (255 - a)) / 255 rounded to nearest; + 127 never falls on a half.
            const std::uint32_t m_first = rgb ? margin_.red : margin_.blue;
            const std::uint32_t m_green = margin_.green;
            const std::uint32_t m_last = rgb ? margin_.blue : margin_.red;
            for (std::uint32_t x = 0; x < width_; ++x, in += 4) {
                const std::uint32_t a = in[3];
                const std::uint32_t b = 255 - a;
                // For example, a sample of 200 with alpha 128 on black gives (25600 + 127) / 255 =
                // 100.
                first[x] = static_cast<std::uint8_t>((in[0] * a + m_first * b + 127) / 255);
                green[x] = static_cast<std::uint8_t>((in[1] * a + m_green * b + 127) / 255);
                last[x] = static_cast<std::uint8_t>((in[2] * a + m_last * b + 127) / 255);
            }
            break;
        }
        }
        if (++batched_ == kBatchRows) {
            FoldBatch();
        }
    }
}

// The ring's pixels of the next row (four bytes a pixel, red first when `rgb`), each
// weighted by its alpha.
void DecodedRowFit::AddRingPixels(const std::uint8_t* row, bool rgb) {
    // The current row is not yet counted in batched_, so this sum is its index in the picture.
    const std::uint32_t y = rows_done_ + batched_;
    const auto add = [&](std::uint32_t x) {
        const std::uint8_t* p = row + std::size_t{x} * 4;
        fit_.ring.Add(rgb ? p[2] : p[0], p[1], rgb ? p[0] : p[2], p[3]);
    };
    if (fit_.ring.WholeRow(y)) {
        for (std::uint32_t x = 0; x < width_; ++x) {
            add(x);
        }
        return;
    }
    add(0);
    if (width_ > 1) {
        add(width_ - 1);
    }
}

void DecodedRowFit::FoldBatch() {
    if (batched_ == 0) {
        return;
    }
    // rows_done_ is still the index of the batch's first row here, so it may only advance after
    // the call.
    fit_.FoldRows(batch_, batched_, rows_done_);
    rows_done_ += batched_;
    batched_ = 0;
}

bool DecodedRowFit::Finish() {
    if (batch_ == nullptr) {
        return false; // never begun (or finished already)
    }
    FoldBatch();
    storage_.reset();
    batch_ = nullptr;
    column_sums_ = nullptr;
    // Tested after the last fold, so that a partly filled batch counts as delivered.
    if (rows_done_ < height_) {
        return false;
    }
    fit_.Finish();
    return true;
}

} // namespace glintwell
