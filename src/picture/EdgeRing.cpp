// The mean colour of the picture's outermost ring.

#include "EdgeRing.h"

namespace glintwell {

// Sums the colours of a picture's border pixels, weighted by opacity, and divides by the total
// weight. Begin clears the sums and sets the size that decides which pixels count; rows or single
// pixels are then added, and Mean can be read.
void EdgeRing::Begin(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    sums_[0] = sums_[1] = sums_[2] = 0;
    weight_ = 0;
}

void EdgeRing::AddPlanarRows(const std::uint8_t* rows, std::uint32_t count,
                             std::uint32_t first_row) {
    if (width_ == 0) {
        return;
    }
    const std::size_t plane = width_;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t y = first_row + i;
        if (y >= height_) {
            return;
        }
        const std::uint8_t* blue = rows + i * 3 * plane;
        const std::uint8_t* green = blue + plane;
        const std::uint8_t* red = green + plane;
        if (WholeRow(y)) {
            // A row's plain sums fit 32 bits up to 16,843,009 pixels of 255; the opaque weight of
            // 255 is applied once afterwards, in 64 bits.
            std::uint32_t b = 0, g = 0, r = 0;
            for (std::uint32_t x = 0; x < width_; ++x) {
                b += blue[x];
                g += green[x];
                r += red[x];
            }
            sums_[0] += std::uint64_t{b} * 255;
            sums_[1] += std::uint64_t{g} * 255;
            sums_[2] += std::uint64_t{r} * 255;
            weight_ += std::uint64_t{width_} * 255;
            continue;
        }
        Add(blue[0], green[0], red[0], 255);
        // In a picture one pixel wide, first and last are the same pixel, which must count once.
        if (width_ > 1) {
            const std::uint32_t x = width_ - 1;
            Add(blue[x], green[x], red[x], 255);
        }
    }
}

MarginColour EdgeRing::Mean() const {
    MarginColour colour;
    if (weight_ == 0) {
        return colour;
    }
    // floor(sum / weight + 1/2)
    const auto mean = [this](std::uint64_t sum) {
        // Opaque values 10 and 11 give sum 5355 and weight 510: (10710 + 510) / 1020 = 11.
        return static_cast<std::uint8_t>((2 * sum + weight_) / (2 * weight_));
    };
    colour.blue = mean(sums_[0]);
    colour.green = mean(sums_[1]);
    colour.red = mean(sums_[2]);
    return colour;
}

} // namespace glintwell
