#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "HuffmanTable.h"
#include "JpegFrame.h"
#include "PictureRefusal.h"
#include "QuantTables.h"

namespace glintwell {

// What a baseline JPEG's markers say before its picture data: the frame, the scan's table
// slots, the quantisation and Huffman tables, the restart interval and where the
// entropy-coded data begins, with the MCU layout that follows from them.
//
// Filled once by ParseJpegHeaders, then only read: the entropy decoders and the
// reconstruction of every thread of a conversion share one. The frame points into the
// quantisation tables of the same object, so it is not copied.
struct JpegHeaders {
    static constexpr int kHuffSlots = 4; // DC 0, DC 1, AC 0, AC 1

    FrameHeader frame;
    ScanHeader scan;
    QuantTables quant;
    HuffmanTable huff[kHuffSlots];
    std::uint16_t restart_interval = 0; // MCUs per restart interval; 0: no restarts
    std::size_t data_start = 0;         // offset of the first byte of entropy-coded data

    // The MCU grid, set with the derived frame values once the parse has succeeded.
    std::uint32_t mcus_per_row = 0;
    std::uint64_t mcus = 0;

    JpegHeaders() = default;
    JpegHeaders(const JpegHeaders&) = delete;
    JpegHeaders& operator=(const JpegHeaders&) = delete;

    // Forgets a previous picture's headers.
    void Reset();
    // Pixel size of one MCU.
    std::uint32_t McuWidth() const { return frame.h_factor[0] * 8u; }
    std::uint32_t McuHeight() const { return frame.v_factor[0] * 8u; }
    // Coefficient blocks of all components in one MCU (a greyscale MCU counts its two
    // neutral chroma blocks, which the decoders write as zeros).
    std::uint32_t BlocksPerMcu() const {
        return frame.component_count == 3 ? std::uint32_t{frame.mcu_blocks[0]} +
                                                frame.mcu_blocks[1] + frame.mcu_blocks[2]
                                          : 3u;
    }
};

// Reads the markers of `file` from its start up to the scan header into `headers` (reset
// first). kNone when the scan matches the frame and the picture can be decoded; the reason
// otherwise. Nothing outside `file` is read.
PictureRefusal ParseJpegHeaders(std::span<const std::uint8_t> file, JpegHeaders& headers);

} // namespace glintwell
