#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ExifOrientation.h"
#include "ScreenFit.h"

namespace glintwell {

// How the samples of one decoded row lie: 8 bits each, pixels side by side.
enum class RowLayout : std::uint8_t {
    kGrey, // one sample, shown as blue = green = red
    kRgb,
    kRgba, // colour times alpha / 255, rounded to nearest: transparency shows black
    kBgr,
    kBgra,
};
std::uint32_t BytesPerPixel(RowLayout layout);

// Fits a picture that another decoder delivers row by row, top to bottom, into the screen
// raster through the same fit as our own decoder's: each row is put into planar blue,
// green and red, and every few rows are folded into the raster. Only those few rows and
// one row of column sums are held, so memory grows with the picture's width only.
class DecodedRowFit {
public:
    // The largest picture taken: 65,535 pixels a side and 2^27 (134,217,728) pixels.
    static constexpr std::uint32_t kMaxSide = 65535;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;
    static bool SizeAllowed(std::uint32_t width, std::uint32_t height);

    enum class Start : std::uint8_t { kOk, kZeroSize, kTooLarge, kNoMemory };
    // Starts a picture stored as width x height, whose rows come in `layout` in stored
    // order, to be fitted into `raster` (kRasterBytes) as it is meant to be seen in
    // `orientation`.
    Start Begin(std::uint32_t width, std::uint32_t height, RowLayout layout,
                std::uint8_t* raster, Orientation orientation = Orientation::kNormal);
    // The next `count` rows, `stride` bytes apart. Rows beyond the picture's height are
    // ignored.
    void AddRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count);
    // Completes the raster; false when fewer rows came than the picture has.
    bool Finish();

    std::uint32_t RowsDone() const { return rows_done_; }

private:
    static constexpr std::uint32_t kBatchRows = 16;
    void FoldBatch();

    ScreenFit fit_;
    RowLayout layout_ = RowLayout::kRgb;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t rows_done_ = 0; // rows folded into the raster
    std::uint32_t batched_ = 0;   // rows waiting in the batch
    std::unique_ptr<std::uint8_t[]> storage_;
    std::uint8_t* batch_ = nullptr;       // kBatchRows planar rows of width x 3 bytes
    std::uint16_t* column_sums_ = nullptr; // 3 x width
};

} // namespace glintwell
