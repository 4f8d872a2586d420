#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "BufferAllocator.h"
#include "FitChoice.h"
#include "PictureDecoder.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "StopRequest.h"

namespace glintwell {

// What the writer would show at power-on if the picture were loaded now: the fitted
// 800 x 480 screen, packed in the writer's pixel format and unpacked again, so its colours
// are those of the writer's pixel depth.
struct PreviewPicture {
    bool usable = false; // false: the picture cannot be loaded, `reason` says why
    std::string reason;  // one line for the user; "" when usable
    std::uint32_t width = 800, height = 480;
    std::vector<std::uint8_t> rgb; // width * height * 3, red-green-blue, rows top to bottom
};

// Reads the picture file `fileName` whole through `file`, converts it as the Load does
// (ConvertPicture, with the file's platform decoders, laid on the screen as `choice` says), packs it into the splash image of `pixelFormat` (kPixelFormat16Bit or
// kPixelFormat18Bit) exactly as a Load would send it, and unpacks that image into the
// screen as the writer shows it. A picture that cannot be used comes back not usable,
// with the converter's reason in words (or why the file could not be read); nothing is
// thrown for it. The file is closed again in every case.
PreviewPicture MakePreviewPicture(PictureFile& file, const std::string& fileName,
                                  std::uint32_t pixelFormat,
                                  BufferAllocator& allocator = BufferAllocator::Default(),
                                  const FitChoice& choice = {});

// MakePreviewPicture in its two halves. The first reads the file whole into `bytes` and
// closes it again: null when it was read, else the reason it cannot be previewed.
const char* ReadPictureForPreview(PictureFile& file, const std::string& fileName,
                                  BufferAllocator& allocator, PictureBytes& bytes);
// The second makes the preview of a picture file's bytes, with the platform's `decoders`
// for the pictures our own decoder does not read (none: only ours). `stop` (when given)
// ends the conversion early once requested; the preview then says it was stopped.
PreviewPicture PreviewOfPictureBytes(std::span<const std::uint8_t> bytes, std::uint32_t pixelFormat,
                                     BufferAllocator& allocator = BufferAllocator::Default(),
                                     const PictureDecoders* decoders = nullptr,
                                     const FitChoice& choice = {},
                                     const StopRequest* stop = nullptr);

// The reasons that are not the converter's own.
inline constexpr char kPreviewNotAPicture[] = "not a picture Glintwell can read";
inline constexpr char kPreviewNoFileName[] = "no picture chosen";
inline constexpr char kPreviewNotOpened[] = "the file cannot be opened";
inline constexpr char kPreviewNoMemoryForFile[] = "not enough memory to read the file";
inline constexpr char kPreviewReadFailed[] = "the file could not be read whole";
inline constexpr char kPreviewNoMemoryForImage[] = "not enough memory to show the picture";
inline constexpr char kPreviewUnknownFormat[] = "the writer's pixel format is not known";

} // namespace glintwell
