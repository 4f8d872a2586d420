// Decoding through the Windows Imaging Component: the frame's own pixel format copied out in
// strips of rows and put into one of the 8-bit row layouts the fit takes.

#include "WicPictureDecoder.h"

#include <windows.h>
#include <objidl.h>
#include <wincodec.h>

#include <algorithm>
#include <memory>
#include <new>

#include "ComHelpers.h"
#include "PictureBudget.h"

namespace glintwell::platform {
namespace {

// How a WIC pixel format becomes an 8-bit row.
enum class Source {
    kCopy,      // already the layout's bytes
    kDropFourth, // 8-bit samples with a fourth byte that is not alpha
    kHigh16,    // 16-bit little-endian samples, by their high byte (all kept)
    kHigh16DropFourth,
    kGreyBits,  // greyscale of 1, 2 or 4 bits, most significant first
    kIndexed,   // palette indices of 1, 2, 4 or 8 bits
};

// One supported WIC format: how its samples are read, what layout the sink gets, and the bit width
// from which Decode works out its row stride.
struct FormatRule {
    const GUID* format;
    Source source;
    RowLayout layout;
    UINT bits; // bits per pixel in the WIC format
};

const FormatRule kRules[] = {
    {&GUID_WICPixelFormat24bppBGR, Source::kCopy, RowLayout::kBgr, 24},
    {&GUID_WICPixelFormat24bppRGB, Source::kCopy, RowLayout::kRgb, 24},
    {&GUID_WICPixelFormat32bppBGRA, Source::kCopy, RowLayout::kBgra, 32},
    {&GUID_WICPixelFormat32bppRGBA, Source::kCopy, RowLayout::kRgba, 32},
    {&GUID_WICPixelFormat32bppBGR, Source::kDropFourth, RowLayout::kBgr, 32},
    {&GUID_WICPixelFormat32bppRGB, Source::kDropFourth, RowLayout::kRgb, 32},
    {&GUID_WICPixelFormat8bppGray, Source::kCopy, RowLayout::kGrey, 8},
    {&GUID_WICPixelFormat16bppGray, Source::kHigh16, RowLayout::kGrey, 16},
    {&GUID_WICPixelFormat48bppRGB, Source::kHigh16, RowLayout::kRgb, 48},
    {&GUID_WICPixelFormat48bppBGR, Source::kHigh16, RowLayout::kBgr, 48},
    {&GUID_WICPixelFormat64bppRGBA, Source::kHigh16, RowLayout::kRgba, 64},
    {&GUID_WICPixelFormat64bppBGRA, Source::kHigh16, RowLayout::kBgra, 64},
    {&GUID_WICPixelFormat64bppRGB, Source::kHigh16DropFourth, RowLayout::kRgb, 64},
    {&GUID_WICPixelFormatBlackWhite, Source::kGreyBits, RowLayout::kGrey, 1},
    {&GUID_WICPixelFormat2bppGray, Source::kGreyBits, RowLayout::kGrey, 2},
    {&GUID_WICPixelFormat4bppGray, Source::kGreyBits, RowLayout::kGrey, 4},
    {&GUID_WICPixelFormat1bppIndexed, Source::kIndexed, RowLayout::kBgra, 1},
    {&GUID_WICPixelFormat2bppIndexed, Source::kIndexed, RowLayout::kBgra, 2},
    {&GUID_WICPixelFormat4bppIndexed, Source::kIndexed, RowLayout::kBgra, 4},
    {&GUID_WICPixelFormat8bppIndexed, Source::kIndexed, RowLayout::kBgra, 8},
};

// Anything else is asked of WIC as 8-bit BGRA.
const FormatRule kConverted = {&GUID_WICPixelFormat32bppBGRA, Source::kCopy, RowLayout::kBgra,
                               32};

// Returns a pointer into kRules, or null when the format has no entry, which sends Decode through
// the format converter.
const FormatRule* RuleFor(const WICPixelFormatGUID& format) {
    for (const FormatRule& rule : kRules) {
        if (IsEqualGUID(format, *rule.format))
            return &rule;
    }
    return nullptr;
}

// Sorts a failed call into the decoder's results; a code not listed here counts as damage to the
// file.
PictureDecoder::Result Failure(HRESULT hr) {
    switch (hr) {
    case E_OUTOFMEMORY:
        return PictureDecoder::Result::kNoMemory;
    case WINCODEC_ERR_COMPONENTNOTFOUND:
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION:
        return PictureDecoder::Result::kUnsupported;
    default:
        return PictureDecoder::Result::kDamaged;
    }
}

// One row of the WIC format `in` as 8-bit samples of the rule's layout in `out`.
void ToEightBit(const FormatRule& rule, const BYTE* in, UINT width, const UINT* palette,
                std::uint8_t* out) {
    const std::uint32_t channels = BytesPerPixel(rule.layout);
    switch (rule.source) {
    case Source::kCopy:
        std::copy(in, in + std::size_t{width} * channels, out);
        break;
    case Source::kDropFourth:
        for (UINT x = 0; x < width; ++x, in += 4, out += 3)
            std::copy(in, in + 3, out);
        break;
    case Source::kHigh16:
        // The high byte comes second in little-endian order: 0x1234 is stored as 34 12 and gives
        // 0x12.
        for (std::size_t i = 0; i < std::size_t{width} * channels; ++i)
            out[i] = in[2 * i + 1];
        break;
    case Source::kHigh16DropFourth:
        // Eight bytes hold four 16-bit samples; the high bytes of the first three are at 1, 3 and
        // 5.
        for (UINT x = 0; x < width; ++x, in += 8, out += 3) {
            out[0] = in[1];
            out[1] = in[3];
            out[2] = in[5];
        }
        break;
    case Source::kGreyBits:
    case Source::kIndexed: {
        const UINT bits = rule.bits;
        const UINT top = (1u << bits) - 1;
        for (UINT x = 0; x < width; ++x) {
            const UINT bit = x * bits;
            // Pixels are packed from the top bit down. At 2 bits, pixel 1 starts at bit 2, so the
            // byte is shifted right by 8 - 2 - 2 = 4 and masked with 3.
            const UINT value = (in[bit / 8] >> (8 - bits - bit % 8)) & top;
            if (rule.source == Source::kGreyBits) {
                // Scaled so that the largest value becomes 255: at 2 bits, 2 gives 2 * 255 / 3 =
                // 170.
                out[x] = static_cast<std::uint8_t>(value * 255 / top);
            } else {
                // A palette entry is 0xAARRGGBB, so taking the low byte first yields blue, green,
                // red, alpha: 0xFF102030 becomes 30 20 10 FF.
                const UINT argb = palette[value];
                std::uint8_t* p = out + std::size_t{x} * 4;
                p[0] = static_cast<std::uint8_t>(argb);
                p[1] = static_cast<std::uint8_t>(argb >> 8);
                p[2] = static_cast<std::uint8_t>(argb >> 16);
                p[3] = static_cast<std::uint8_t>(argb >> 24);
            }
        }
        break;
    }
    }
}

// Sets the size of both row buffers in Decode and how many rows pass between two looks at the stop
// request.
constexpr UINT kRowsAtOnce = 16;

} // namespace

// Counts the whole picture at 4 bytes a pixel, and adds coefficient storage only for a JPEG for
// which JpegHeldWhole is true.
std::uint64_t WicPictureDecoder::HeldBytes(const PictureFacts& facts) const {
    const std::uint64_t pixels = DecodedPictureBytes(facts, 4);
    const bool jpeg = facts.format == PictureFormat::kJpeg;
    return pixels + (jpeg && JpegHeldWhole(facts) ? JpegCoefficientBytes(facts) : 0);
}

// Opens the first frame, settles on a rule and, for indexed formats, a palette, then announces the
// picture to the sink and converts it strip by strip. A failure or stop request after Begin can
// leave the sink with only the upper rows.
PictureDecoder::Result WicPictureDecoder::Decode(std::span<const std::uint8_t> bytes,
                                                 DecodedRowSink& sink, const StopRequest* stop) {
    // WIC takes the length as a 32-bit DWORD, so a longer input is refused rather than cut by the
    // cast below.
    if (bytes.size() > 0xFFFFFFFFu)
        return Result::kUnsupported;
    // Declared ahead of the interface pointers so that it is destroyed after them.
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    // Without the factory nothing can be decoded, so any failure here is reported as unsupported,
    // not as a damaged file.
    if (FAILED(hr))
        return Result::kUnsupported;
    ComPtr<IWICStream> stream;
    hr = factory->CreateStream(&stream);
    // The stream reads the caller's bytes in place, so `bytes` must stay valid throughout the
    // decode.
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()));
    if (FAILED(hr))
        return Failure(hr);
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
    if (FAILED(hr))
        return Failure(hr);
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr))
        hr = frame->GetSize(&width, &height);
    WICPixelFormatGUID format{};
    if (SUCCEEDED(hr))
        hr = frame->GetPixelFormat(&format);
    if (FAILED(hr))
        return Failure(hr);

    // The frame itself in its own format, or else through a format converter.
    IWICBitmapSource* source = frame.p;
    const FormatRule* rule = RuleFor(format);
    ComPtr<IWICFormatConverter> converter;
    if (rule == nullptr) {
        hr = factory->CreateFormatConverter(&converter);
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(hr))
            return Failure(hr);
        // From here on the converter supplies the pixels, and kConverted's 32 bits must match the
        // format it was initialised with.
        source = converter.p;
        rule = &kConverted;
    }
    // 256 entries cover every 8-bit index, and entries the file does not define stay zero, which
    // is transparent black.
    UINT palette[256] = {};
    if (rule->source == Source::kIndexed) {
        ComPtr<IWICPalette> colours;
        UINT count = 0;
        hr = factory->CreatePalette(&colours);
        if (SUCCEEDED(hr))
            hr = frame->CopyPalette(colours.p);
        if (SUCCEEDED(hr))
            hr = colours->GetColors(256, palette, &count);
        if (FAILED(hr))
            return Failure(hr);
    }

    // Called only after the steps that settle size, layout and palette have succeeded, because the
    // layout is announced just once.
    if (!sink.Begin(width, height, rule->layout))
        return Result::kStopped;
    // Row bits rounded up to whole bytes, then to a multiple of 4: 10 pixels at 1 bit take 2 bytes
    // and get a stride of 4.
    const std::size_t wicStride = ((std::size_t{width} * rule->bits + 7) / 8 + 3) & ~std::size_t{3};
    const std::size_t rowBytes = std::size_t{width} * BytesPerPixel(rule->layout);
    std::unique_ptr<BYTE[]> strip(new (std::nothrow) BYTE[wicStride * kRowsAtOnce]);
    std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[rowBytes * kRowsAtOnce]);
    if (!strip || !rows)
        return Result::kNoMemory;
    for (UINT y = 0; y < height;) {
        if (stop != nullptr && stop->Requested())
            return Result::kStopRequested;
        // The last strip may be shorter: 50 rows go as 16, 16, 16 and 2.
        const UINT n = std::min(kRowsAtOnce, height - y);
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(n)};
        hr = source->CopyPixels(&rect, static_cast<UINT>(wicStride),
                                static_cast<UINT>(wicStride * n), strip.get());
        if (FAILED(hr))
            return Failure(hr);
        for (UINT i = 0; i < n; ++i)
            ToEightBit(*rule, strip.get() + i * wicStride, width, palette, rows.get() + i * rowBytes);
        // `rows` is overwritten by the next strip, so the sink must use or copy the rows before it
        // returns.
        sink.Rows(rows.get(), rowBytes, n);
        y += n;
    }
    return Result::kDone;
}

} // namespace glintwell::platform
