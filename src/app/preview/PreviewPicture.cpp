// The preview of a picture: the same reading, conversion and packing as a Load, then the
// packed image unpacked the way the writer shows it.

#include "PreviewPicture.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "CPictureConverter.h"
#include "PictureConversion.h"
#include "PictureReader.h"
#include "ScreenRaster.h"
#include "SplashImage.h"
#include "SplashImageReader.h"

namespace glintwell {
namespace {

PreviewPicture Unusable(const char* reason) {
    PreviewPicture picture;
    picture.reason = reason;
    return picture;
}

// The conversion's own reason, except that a file that is no picture at all is called
// what the user sees it as: not a picture this program reads.
std::string ReasonFor(const PictureConversion& conversion) {
    if (conversion.refusal == CPictureConverter::RefusalText(CPictureConverter::Refusal::kNotJpeg) ||
        conversion.refusal == kNotAPictureRefusal)
        return kPreviewNotAPicture;
    return conversion.refusal;
}

} // namespace

const char* ReadPictureForPreview(PictureFile& file, const std::string& fileName,
                                  BufferAllocator& allocator, PictureBytes& bytes) {
    if (fileName.empty())
        return kPreviewNoFileName;
    switch (ReadPictureFile(file, fileName, allocator, bytes)) {
    case PictureReadResult::Read:
        return nullptr;
    case PictureReadResult::NotOpened:
        return kPreviewNotOpened;
    case PictureReadResult::NoMemory:
        return kPreviewNoMemoryForFile;
    case PictureReadResult::ReadFailed:
        return kPreviewReadFailed;
    }
    return kPreviewReadFailed;
}

PreviewPicture MakePreviewPicture(PictureFile& file, const std::string& fileName,
                                  std::uint32_t pixelFormat, BufferAllocator& allocator,
                                  const FitChoice& choice) {
    PictureBytes bytes;
    if (const char* reason = ReadPictureForPreview(file, fileName, allocator, bytes))
        return Unusable(reason);
    return PreviewOfPictureBytes(bytes.Bytes(), pixelFormat, allocator, file.Decoders(), choice);
}

PreviewPicture PreviewOfPictureBytes(std::span<const std::uint8_t> bytes, std::uint32_t pixelFormat,
                                     BufferAllocator& allocator, const PictureDecoders* decoders,
                                     const FitChoice& choice, const StopRequest* stop) {
    const std::size_t imageSize = SplashImageSize(pixelFormat);
    if (imageSize == 0)
        return Unusable(kPreviewUnknownFormat);
    if (bytes.empty())
        return Unusable(kPreviewNotAPicture);

    // The same buffers as the Load's: the raster, then the splash image with its header
    // zeroed before it is built.
    const std::unique_ptr<std::uint8_t[]> raster = allocator.Allocate(kRasterBytes);
    const std::unique_ptr<std::uint8_t[]> image = raster ? allocator.Allocate(imageSize) : nullptr;
    const std::unique_ptr<CPictureConverter> converter(
        image ? new (std::nothrow) CPictureConverter(allocator) : nullptr);
    if (!converter)
        return Unusable(kPreviewNoMemoryForImage);

    const PictureConversion conversion = ConvertPicture(
        bytes, std::span<std::uint8_t>(raster.get(), kRasterBytes), decoders, *converter, choice,
        stop);
    if (!conversion.converted) {
        PreviewPicture picture;
        picture.reason = ReasonFor(conversion);
        return picture;
    }

    std::memset(image.get(), 0, SplashHeader::kSize);
    const std::span<std::uint8_t> imageBytes(image.get(), imageSize);
    if (BuildSplashImage(std::span<const std::uint8_t>(raster.get(), kRasterBytes), pixelFormat,
                         imageBytes, choice.dither, conversion.picture) != imageSize)
        return Unusable(kPreviewUnknownFormat);

    SplashPicture shown;
    if (!ReadSplashImage(imageBytes, shown))
        return Unusable(kPreviewUnknownFormat);

    PreviewPicture picture;
    picture.usable = true;
    picture.width = kScreenWidth;
    picture.height = kScreenHeight;
    picture.rgb.resize(kRasterBytes);
    for (std::size_t i = 0; i < kRasterBytes; i += 3) {
        picture.rgb[i] = shown.raster[i + 2];
        picture.rgb[i + 1] = shown.raster[i + 1];
        picture.rgb[i + 2] = shown.raster[i];
    }
    return picture;
}

} // namespace glintwell
