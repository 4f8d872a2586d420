#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ExifOrientation.h"
#include "FitChoice.h"
#include "ScreenFit.h"

namespace glintwell {

// How the samples of one decoded row lie: 8 bits each, pixels side by side.
enum class RowLayout : std::uint8_t {
    kGrey, // one sample, shown as blue = green = red
    kRgb,
    kRgba, // laid on the margin colour by alpha, rounded to nearest (on black by default)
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
    // `orientation`, as `choice` says. A transparent sample becomes
    // (sample x alpha + margin x (255 - alpha) + 127) / 255.
    Start Begin(std::uint32_t width, std::uint32_t height, RowLayout layout,
                std::uint8_t* raster, Orientation orientation = Orientation::kNormal,
                const FitChoice& choice = {});
    // The next `count` rows, `stride` bytes apart. Rows beyond the picture's height are
    // ignored.
    void AddRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count);
    // Completes the raster; false when fewer rows came than the picture has.
    bool Finish();

    std::uint32_t RowsDone() const { return rows_done_; }
    // Where the fitted picture stands in the raster (the rest is margin).
    CoveredArea Covered() const { return fit_.Covered(); }

    // After Finish, when the margin was to come from the edge of a picture with
    // transparency: its transparent parts were laid on black, since the edge colour is only
    // known once the last row is in. The picture is to be fitted again with EdgeColour() as
    // its margin colour.
    bool TransparencyOnEdge() const { return transparency_on_edge_; }
    // The mean of the picture's outermost ring, each pixel weighted by its opacity (after
    // Finish, when the margin was to come from the edge).
    MarginColour EdgeColour() const { return fit_.ring.Mean(); }

private:
    static constexpr std::uint32_t kBatchRows = 16;
    void FoldBatch();
    void AddRingPixels(const std::uint8_t* row, bool rgb);

    ScreenFit fit_;
    RowLayout layout_ = RowLayout::kRgb;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t rows_done_ = 0; // rows folded into the raster
    std::uint32_t batched_ = 0;   // rows waiting in the batch
    MarginColour margin_;         // what transparent parts are laid on
    bool ring_here_ = false;      // the ring is gathered here, with its transparency
    bool transparency_on_edge_ = false;
    std::unique_ptr<std::uint8_t[]> storage_;
    std::uint8_t* batch_ = nullptr;       // kBatchRows planar rows of width x 3 bytes
    std::uint16_t* column_sums_ = nullptr; // 3 x width
};

} // namespace glintwell
