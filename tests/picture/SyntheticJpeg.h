#pragma once

#include <cstdint>
#include <vector>

namespace glintwell::testing {

// What MakeSyntheticJpeg draws and how it compresses it.
struct SyntheticJpegOptions {
    int width = 64;
    int height = 48;
    bool grey = false;
    // Luma sampling factors; chroma is always 1x1. Ignored for grey pictures.
    int h_samp = 2;
    int v_samp = 2;
    int quality = 85;
    // Restart marker every this many MCUs; 0 for none.
    unsigned restart_mcus = 0;
    bool optimize_tables = false;
    // 0: smooth landscape with little grain; larger values add photo-like texture
    // (leaves, sand) whose strength grows with the number.
    int detail = 1;
    unsigned seed = 1;
};

// A baseline JPEG of a generated landscape, compressed with libjpeg-turbo (integer DCT).
// The picture is drawn row by row, so even very large ones need little memory.
std::vector<std::uint8_t> MakeSyntheticJpeg(const SyntheticJpegOptions& options);

} // namespace glintwell::testing
