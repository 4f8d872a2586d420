// libFuzzer target: the converter against the plain, unoptimised transcription of the
// decoding and fitting rules kept with the tests. Whatever the bytes, both must give the
// same answer and, when they convert, byte-identical rasters; the converter's faster
// paths (look-up tables, wide bit buffer, vector loops, two threads, the entropy decoding
// split between the threads) may not change a single output. The split's second decoder
// starts at a point taken from the input's own bytes, so that the corpus reaches starts on
// markers, fill bytes and stuffed bytes, joins early and late, and none at all.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "LiteralModel.h"
#include "ScreenRaster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> jpeg(data, data + size);
    static std::vector<std::uint8_t> fast(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> two(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> split(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> literal;

    bool fast_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(1);
        fast_ok = converter->Convert(jpeg, fast).ok();
    }
    bool two_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(2);
        two_ok = converter->Convert(jpeg, two).ok();
    }
    if (two_ok != fast_ok || (fast_ok && two != fast)) {
        std::fprintf(stderr, "two threads give %s, one thread %s%s\n", two_ok ? "true" : "false",
                     fast_ok ? "true" : "false", two_ok == fast_ok ? ", other rasters" : "");
        std::abort();
    }
    bool split_ok = false;
    {
        glintwell::fuzz::FreshConverter converter;
        converter->SetThreads(2);
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = size > 64 ? size - 64 : 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        converter->SetSplitEntropy(true, static_cast<std::uint16_t>(1 + hash % 999));
        split_ok = converter->Convert(jpeg, split).ok();
    }
    if (split_ok != fast_ok || (fast_ok && split != fast)) {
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
    return 0;
}
