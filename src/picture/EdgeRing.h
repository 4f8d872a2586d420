#pragma once

// The mean colour of a picture's outermost ring of pixels (its first and last row and
// column), gathered as the rows stream past, for margins in the picture's edge colour.

#include <cstdint>

#include "FitChoice.h"

namespace glintwell {

class EdgeRing {
public:
    // A new picture of width x height pixels (as stored; turning it upright keeps its
    // ring).
    void Begin(std::uint32_t width, std::uint32_t height);
    // Whether every pixel of row `y` is on the ring (else only its first and last are).
    bool WholeRow(std::uint32_t y) const { return y == 0 || y + 1 == height_; }
    // Adds one ring pixel, weighted by its opacity (255: opaque).
    void Add(std::uint32_t blue, std::uint32_t green, std::uint32_t red, std::uint32_t alpha) {
        sums_[0] += std::uint64_t{blue} * alpha;
        sums_[1] += std::uint64_t{green} * alpha;
        sums_[2] += std::uint64_t{red} * alpha;
        weight_ += alpha;
    }
    // Adds the ring's pixels among `count` opaque planar rows (`width` blue, green and red
    // bytes each), the first being row `first_row`.
    void AddPlanarRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t first_row);
    // The mean of the ring, each pixel weighted by its opacity, each of blue, green and red
    // rounded to the nearest (halves up); black when the ring is wholly transparent.
    MarginColour Mean() const;

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint64_t sums_[3] = {};
    std::uint64_t weight_ = 0;
};

} // namespace glintwell
