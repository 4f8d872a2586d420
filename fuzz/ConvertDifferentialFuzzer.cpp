// libFuzzer target: the converter against the plain, unoptimised transcription of the
// decoding and fitting rules kept with the tests. Whatever the bytes, both must give the
// same answer and, when they convert, byte-identical rasters; the converter's faster
// paths (look-up tables, wide bit buffer, vector loops, two threads, the entropy decoding
// split between the threads) may not change a single output. The split's second decoder
// starts at a point taken from the input's own bytes, so that the corpus reaches starts on
// markers, fill bytes and stuffed bytes, joins early and late, and none at all.
//
// The whole picture on black is checked against the plain rules as they stream; a fit and
// margin colour taken from the input's bytes (see FuzzFitChoice.h) against the plain rules
// taken one after another on the whole decoded picture (for pictures of at most 2^22
// pixels, which that holds whole), on one thread, two, and two with the split; the picture
// of one thread and of two then packed with the dither and in the pixel format taken from
// the input's bytes against the plain model of the dither (LiteralLevels).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "FuzzFitChoice.h"
#include "JpegHeaders.h"
#include "LiteralModel.h"
#include "ScreenRaster.h"
#include "SplashImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> jpeg(data, data + size);
    static std::vector<std::uint8_t> fast(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> two(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> split(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> chosen(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> literal;
    const glintwell::FitChoice choice = glintwell::fuzz::FitChoiceFromBytes(data, size);

    bool fast_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(1);
        fast_ok = converter->Convert(jpeg, fast).ok();
    }
    const std::uint32_t format = glintwell::fuzz::PixelFormatFromBytes(data, size);
    static std::vector<std::uint8_t> chosen_image(
        glintwell::SplashImageSize(glintwell::kPixelFormat18Bit));
    static std::vector<std::uint8_t> two_image(
        glintwell::SplashImageSize(glintwell::kPixelFormat18Bit));
    bool chosen_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(1);
        converter->SetFit(choice);
        chosen_ok = converter->Convert(jpeg, chosen).ok();
        if (chosen_ok)
            glintwell::BuildSplashImage(chosen, format, chosen_image, choice.dither,
                                        converter->Covered());
    }
    if (chosen_ok != fast_ok) {
        std::fprintf(stderr, "%s on %s gives %s, the default %s\n",
                     glintwell::FitModeText(choice.mode).c_str(),
                     glintwell::MarginColourText(choice.margin).c_str(),
                     chosen_ok ? "true" : "false", fast_ok ? "true" : "false");
        std::abort();
    }
    bool two_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(2);
        converter->SetFit(choice);
        two_ok = converter->Convert(jpeg, two).ok();
        if (two_ok)
            glintwell::BuildSplashImage(two, format, two_image, choice.dither,
                                        converter->Covered());
    }
    if (two_ok != fast_ok || (fast_ok && two != chosen)) {
        std::fprintf(stderr, "two threads give %s, one thread %s%s\n", two_ok ? "true" : "false",
                     fast_ok ? "true" : "false", two_ok == fast_ok ? ", other rasters" : "");
        std::abort();
    }
    bool split_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(2);
        converter->SetFit(choice);
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = size > 64 ? size - 64 : 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        converter->SetSplitEntropy(true, static_cast<std::uint16_t>(1 + hash % 999));
        split_ok = converter->Convert(jpeg, split).ok();
    }
    if (split_ok != fast_ok || (fast_ok && split != chosen)) {
        std::fprintf(stderr, "split decoding gives %s, one thread %s%s\n",
                     split_ok ? "true" : "false", fast_ok ? "true" : "false",
                     split_ok == fast_ok ? ", other rasters" : "");
        std::abort();
    }
    const bool literal_ok = glintwell::test::LiteralConvert(jpeg, literal);
    if (fast_ok != literal_ok) {
        std::fprintf(stderr, "Convert gives %s, the literal rules give %s\n",
                     fast_ok ? "true" : "false", literal_ok ? "true" : "false");
        std::abort();
    }
    if (!fast_ok)
        return 0;
    for (std::size_t i = 0; i < glintwell::kRasterBytes; ++i) {
        if (fast[i] != literal[i]) {
            const std::size_t pixel = i / 3;
            std::fprintf(stderr,
                         "rasters differ at column %zu, row %zu, byte %zu of the pixel: "
                         "Convert %d, literal rules %d\n",
                         pixel % glintwell::kScreenWidth, pixel / glintwell::kScreenWidth, i % 3,
                         fast[i], literal[i]);
            std::abort();
        }
    }
    // The chosen fit against the rules taken on the whole decoded picture.
    const auto headers = std::make_unique<glintwell::JpegHeaders>();
    if (glintwell::ParseJpegHeaders(jpeg, *headers) != glintwell::PictureRefusal::kNone ||
        std::uint64_t{headers->frame.width} * headers->frame.height > (std::uint64_t{1} << 22))
        return 0;
    std::vector<std::uint8_t> decoded;
    std::uint32_t w = 0, h = 0;
    glintwell::Orientation o = glintwell::Orientation::kNormal;
    if (!glintwell::test::LiteralDecode(jpeg, decoded, w, h, o)) {
        std::fprintf(stderr, "Convert converts, the literal rules do not decode\n");
        std::abort();
    }
    const bool swap = glintwell::SwapsAxes(o);
    glintwell::test::LiteralArea area;
    const std::vector<std::uint8_t> rules = glintwell::test::LiteralChoiceFit(
        glintwell::test::LiteralTurn(decoded, w, h, o), nullptr, swap ? h : w, swap ? w : h,
        choice, &area);
    for (std::size_t i = 0; i < glintwell::kRasterBytes; ++i) {
        if (chosen[i] != rules[i]) {
            const std::size_t pixel = i / 3;
            std::fprintf(stderr,
                         "%s on %s: rasters differ at column %zu, row %zu, byte %zu of the "
                         "pixel: Convert %d, the rules %d\n",
                         glintwell::FitModeText(choice.mode).c_str(),
                         glintwell::MarginColourText(choice.margin).c_str(),
                         pixel % glintwell::kScreenWidth, pixel / glintwell::kScreenWidth, i % 3,
                         chosen[i], rules[i]);
            std::abort();
        }
    }
    // The dither against its plain model, on the picture of one thread and of two.
    const std::vector<std::uint8_t> packed = glintwell::test::LiteralPack(
        glintwell::test::LiteralLevels(rules, format, choice.dither, area), format);
    const std::size_t offset = glintwell::SplashHeader::kDataOffset;
    for (const std::vector<std::uint8_t>* image : {&chosen_image, &two_image}) {
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if ((*image)[offset + i] != packed[i]) {
                std::fprintf(stderr,
                             "%s, format %u, %s threads: splash images differ at byte %zu: "
                             "BuildSplashImage %d, the model %d\n",
                             glintwell::DitherModeText(choice.dither).c_str(), format,
                             image == &chosen_image ? "one" : "two", i, (*image)[offset + i],
                             packed[i]);
                std::abort();
            }
        }
    }
    return 0;
}
