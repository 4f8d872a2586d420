// Speed and heap use of CPictureConverter::Convert on generated photo-like pictures, with
// libjpeg-turbo's full decode of the same file alongside for scale.
//   build/default/bench/glintwell-bench-convert

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BenchPictures.h"
#include "CPictureConverter.h"
#include "HeapCounter.h"
#include "ScreenRaster.h"
#include "SyntheticJpeg.h"

namespace glintwell::bench {
namespace {

struct Picture {
    const char* name;
    int width, height;
    bool grey;
};

const Picture kPictures[] = {
    {"12mp_420", 4000, 3000, false},
    {"24mp_420", 6000, 4000, false},
    {"12mp_grey", 4000, 3000, true},
};

// Each picture is made once, the first time a benchmark asks for it (not timed).
const std::vector<std::uint8_t>& Jpeg(const Picture& p) {
    static std::map<std::string, std::vector<std::uint8_t>> made;
    auto it = made.find(p.name);
    if (it == made.end())
        it = made.emplace(p.name,
                          testing::MakeSyntheticJpeg(PhotoOptions(p.width, p.height, p.grey)))
                 .first;
    return it->second;
}

void SetCounters(benchmark::State& state, const Picture& p, const std::vector<std::uint8_t>& jpeg) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * jpeg.size()));
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(p.width) * p.height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}

void BM_Convert(benchmark::State& state, Picture p) {
    const std::vector<std::uint8_t>& jpeg = Jpeg(p);
    std::vector<std::uint8_t> raster(kRasterBytes);
    bool ok = true;
    for (auto _ : state) {
        auto converter = std::make_unique<CPictureConverter>();
        ok = converter->Convert(jpeg, raster) && ok;
        benchmark::DoNotOptimize(raster.data());
    }
    if (!ok)
        state.SkipWithError("Convert failed");
    // One more run, outside the timing, for the peak heap above the file and the raster.
    const std::size_t peak = PeakHeapDuring([&] {
        auto converter = std::make_unique<CPictureConverter>();
        converter->Convert(jpeg, raster);
    });
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    SetCounters(state, p, jpeg);
}

struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg-turbo's full decode (colour conversion and smooth chroma upsampling included),
// the same work as `djpeg -outfile /dev/null`, minus writing the PPM.
bool ReferenceDecode(const std::vector<std::uint8_t>& jpeg, std::vector<JSAMPLE>& row) {
    jpeg_decompress_struct cinfo{};
    ErrorJump err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1);
    };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    row.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void BM_LibjpegTurboDecode(benchmark::State& state, Picture p) {
    const std::vector<std::uint8_t>& jpeg = Jpeg(p);
    std::vector<JSAMPLE> row;
    bool ok = true;
    for (auto _ : state) {
        ok = ReferenceDecode(jpeg, row) && ok;
        benchmark::DoNotOptimize(row.data());
    }
    if (!ok)
        state.SkipWithError("libjpeg-turbo failed");
    SetCounters(state, p, jpeg);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Picture& p : kPictures) {
        benchmark::RegisterBenchmark((std::string("Convert/") + p.name).c_str(), BM_Convert, p)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("LibjpegTurboDecode/") + p.name).c_str(),
                                     BM_LibjpegTurboDecode, p)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    return true;
}();

} // namespace
} // namespace glintwell::bench

BENCHMARK_MAIN();
