#include "PngEncoder.h"

#include <windows.h>
#include <objidl.h>
#include <wincodec.h>

#include "ComHelpers.h"
#include "ScreenRaster.h"

namespace glintwell::platform {
namespace {

std::string Failed(const char* step, HRESULT hr) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("could not encode the PNG (") + step + ": " + code + ")";
}

} // namespace

std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png) {
    png.clear();
    if (raster.size() < kRasterBytes)
        return "the picture is incomplete";
    const ComScope com;

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return Failed("imaging factory", hr);
    ComPtr<IStream> stream;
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
        hr = frame->SetSize(kScreenWidth, kScreenHeight);
    // The raster's own byte order: blue, green, red.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr))
        hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = frame->WritePixels(kScreenHeight, static_cast<UINT>(kRasterRowBytes),
                                static_cast<UINT>(kRasterBytes),
                                const_cast<BYTE*>(raster.data()));
    if (SUCCEEDED(hr))
        hr = frame->Commit();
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
    const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
    const void* bytes = ::GlobalLock(memory);
    if (bytes == nullptr)
        return Failed("stream", E_FAIL);
    png.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
    ::GlobalUnlock(memory);
    return {};
}

} // namespace glintwell::platform
