/*
 * Encodes pictures held in memory as PNG data in a byte vector, through WIC. Both entry points
 * clear the output, check that enough pixels were given and hand gapless rows to one shared
 * routine; the screen raster goes in as it is, while RGB input is first copied and reordered. That
 * routine writes into a memory stream and copies the finished bytes out. An empty string means
 * success, anything else is the reason for the failure.
 */
#include "PngEncoder.h"

#include <utility>

#include <windows.h>
#include <objidl.h>
#include <wincodec.h>

#include "ComHelpers.h"
#include "ScreenRaster.h"

namespace glintwell::platform {
namespace {

// The code takes ten characters and a terminating zero, as in "could not encode the PNG (stream:
// 0x80004005)".
std::string Failed(const char* step, HRESULT hr) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("could not encode the PNG (") + step + ": " + code + ")";
}

// `bgr`: `height` rows of `width` pixels, blue, green and red bytes each, without gaps.
std::string EncodeBgr(const std::uint8_t* bgr, UINT width, UINT height,
                      std::vector<std::uint8_t>& png) {
    const ComScope com;

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return Failed("imaging factory", hr);
    ComPtr<IStream> stream;
    // TRUE ties the memory block to the stream, which frees it on its final release, so it is not
    // freed here.
    hr = ::CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr))
        return Failed("memory stream", hr);
    ComPtr<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (FAILED(hr))
        return Failed("encoder", hr);
    ComPtr<IWICBitmapFrameEncode> frame;
    hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr))
        hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr))
        hr = frame->SetSize(width, height);
    // The raster's own byte order: blue, green, red.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr))
        hr = frame->SetPixelFormat(&format);
    // SetPixelFormat may replace the requested format with one the encoder supports; writing BGR
    // bytes under another format would garble the picture.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = frame->WritePixels(height, width * 3, width * 3 * height, const_cast<BYTE*>(bgr));
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    // The frame must be committed before the encoder, which completes the file.
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    if (FAILED(hr))
        return Failed("frame", hr);

    HGLOBAL memory = nullptr;
    hr = ::GetHGlobalFromStream(stream.p, &memory);
    STATSTG stat{};
    if (SUCCEEDED(hr))
        hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return Failed("stream", hr);
    // The block can be larger than what was written, so the length comes from the stream.
    const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
    const void* bytes = ::GlobalLock(memory);
    if (bytes == nullptr)
        return Failed("stream", E_FAIL);
    png.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
    ::GlobalUnlock(memory);
    return {};
}

} // namespace

std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png) {
    png.clear();
    if (raster.size() < kRasterBytes)
        return "the picture is incomplete";
    return EncodeBgr(raster.data(), kScreenWidth, kScreenHeight, png);
}

// Dividing the size avoids a product that could overflow: a 2 by 2 picture needs 12 bytes, and 11
// give 11 / 3 / 2 = 1 row, which is refused.
std::string EncodeRgbPng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                         std::uint32_t height, std::vector<std::uint8_t>& png) {
    png.clear();
    // Small pictures only (a row's bytes must fit WIC's counts).
    if (width == 0 || height == 0 || width > 65535 || height > 65535 ||
        rgb.size() / 3 / width < height)
        return "the picture is incomplete";
    std::vector<std::uint8_t> bgr(rgb.begin(), rgb.begin() + std::size_t{width} * height * 3);
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    return EncodeBgr(bgr.data(), width, height, png);
}

} // namespace glintwell::platform
