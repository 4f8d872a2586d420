// Speed and heap use of CPictureConverter::Convert on one thread, on two (the pipeline of
// an entropy decoding thread and a reconstruction thread) and on two with the entropy
// decoding split between them, fitting the whole picture, and on one and two threads
// filling the screen with the picture's centre, on generated photo-like pictures and on any JPEG files
// named on the command line, with libjpeg-turbo's full decode of the same bytes alongside
// for scale. The split runs count how often the first decoder joined the second
// (join_rate), where in the picture that was (join_at, a fraction of its MCUs) and how
// many MCUs the second decoder had decoded in vain before it (unused_mcus). The picture
// converted on one thread and packed into a 16-bit splash image with each dither
// (ConvertAndPack/.../none, ordered, diffuse) shows what the dither adds to a conversion,
// and the packing alone (Pack/...) its own cost and heap.
//   build/default/bench/glintwell-bench-convert [--picture=FILE.jpg ...] [benchmark options]

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BenchPictures.h"
#include "CPictureConverter.h"
#include "HeapCounter.h"
#include "ScreenRaster.h"
#include "SplashImage.h"
#include "SyntheticJpeg.h"

namespace glintwell::bench {
namespace {

struct Picture {
    std::string name;
    int width, height;
    bool grey;
    std::string file;    // read from this file instead of generated, when not empty
    int orientation = 1; // other than 1: an Exif segment with this orientation goes first
};

const Picture kPictures[] = {
    {"12mp_420", 4000, 3000, false, ""},
    {"24mp_420", 6000, 4000, false, ""},
    {"12mp_grey", 4000, 3000, true, ""},
    // A phone photo taken upright: stored turned, shown turned 90 degrees clockwise.
    {"12mp_420_turned90", 4000, 3000, false, "", 6},
};

// `jpeg` with an Exif segment after its start-of-image marker whose first directory holds
// only the orientation (big-endian).
std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
    const std::uint8_t segment[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',
        'i',  'f',  0,    0,    'M',  'M',
        0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
        0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
        0x00, 0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(orientation),
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), std::begin(segment), std::end(segment));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Each picture is made once, the first time a benchmark asks for it (not timed).
const std::vector<std::uint8_t>& Jpeg(const Picture& p) {
    static std::map<std::string, std::vector<std::uint8_t>> made;
    auto it = made.find(p.name);
    if (it == made.end()) {
        std::vector<std::uint8_t> bytes;
        if (p.file.empty()) {
            bytes = testing::MakeSyntheticJpeg(PhotoOptions(p.width, p.height, p.grey));
            if (p.orientation != 1) {
                bytes = WithOrientation(bytes, p.orientation);
            }
        } else {
            std::ifstream in(p.file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        it = made.emplace(p.name, std::move(bytes)).first;
    }
    return it->second;
}

void SetCounters(benchmark::State& state, const Picture& p, const std::vector<std::uint8_t>& jpeg) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * jpeg.size()));
    if (p.width != 0) {
        state.counters["Mpixel/s"] =
            benchmark::Counter(static_cast<double>(p.width) * p.height / 1e6,
                               benchmark::Counter::kIsIterationInvariantRate);
    }
    state.counters["file_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}

void BM_Convert(benchmark::State& state, Picture p, unsigned threads, bool split, FitMode mode) {
    const std::vector<std::uint8_t>& jpeg = Jpeg(p);
    std::vector<std::uint8_t> raster(kRasterBytes);
    bool ok = true;
    const auto make = [&] {
        auto converter = std::make_unique<CPictureConverter>();
        converter->SetThreads(threads);
        converter->SetSplitEntropy(split);
        converter->SetFit({mode, {}});
        return converter;
    };
    double runs = 0, joins = 0, join_at = 0, unused = 0;
    for (auto _ : state) {
        auto converter = make();
        ok = converter->Convert(jpeg, raster).ok() && ok;
        benchmark::DoNotOptimize(raster.data());
        const SplitReport& r = converter->LastSplitReport();
        runs += 1;
        if (r.joined) {
            joins += 1;
            join_at += static_cast<double>(r.join_mcu) / static_cast<double>(r.mcus);
            unused += static_cast<double>(r.unused);
        }
    }
    if (!ok)
        state.SkipWithError("Convert failed");
    if (split) {
        state.counters["join_rate"] = runs > 0 ? joins / runs : 0;
        state.counters["join_at"] = joins > 0 ? join_at / joins : 0;
        state.counters["unused_mcus"] = joins > 0 ? unused / joins : 0;
    }
    // One more run, outside the timing, for the peak heap above the file and the raster.
    const std::size_t peak = PeakHeapDuring([&] { make()->Convert(jpeg, raster); });
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    SetCounters(state, p, jpeg);
}

// Converted on `threads` threads and packed into the 16-bit splash image with `dither`.
void BM_ConvertAndPack(benchmark::State& state, Picture p, unsigned threads, DitherMode dither) {
    const std::vector<std::uint8_t>& jpeg = Jpeg(p);
    std::vector<std::uint8_t> raster(kRasterBytes);
    std::vector<std::uint8_t> image(SplashImageSize(kPixelFormat16Bit));
    bool ok = true;
    for (auto _ : state) {
        auto converter = std::make_unique<CPictureConverter>();
        converter->SetThreads(threads);
        ok = converter->Convert(jpeg, raster).ok() && ok;
        ok = BuildSplashImage(raster, kPixelFormat16Bit, image, dither, converter->Covered()) ==
                 image.size() &&
             ok;
        benchmark::DoNotOptimize(image.data());
    }
    if (!ok)
        state.SkipWithError("Convert failed");
    SetCounters(state, p, jpeg);
}

// The packing alone, of a converted picture, in `format` with `dither`; with the heap it
// takes (none: one row of error per channel lives in the packer itself).
void BM_Pack(benchmark::State& state, std::uint32_t format, DitherMode dither) {
    const Picture photo{"12mp_420", 4000, 3000, false, ""};
    std::vector<std::uint8_t> raster(kRasterBytes);
    std::vector<std::uint8_t> image(SplashImageSize(format));
    auto converter = std::make_unique<CPictureConverter>();
    bool ok = converter->Convert(Jpeg(photo), raster).ok();
    const CoveredArea area = converter->Covered();
    for (auto _ : state) {
        ok = BuildSplashImage(raster, format, image, dither, area) == image.size() && ok;
        benchmark::DoNotOptimize(image.data());
    }
    if (!ok)
        state.SkipWithError("Pack failed");
    const std::size_t peak =
        PeakHeapDuring([&] { BuildSplashImage(raster, format, image, dither, area); });
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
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

void Register(const Picture& p) {
    struct Variant {
        const char* name;
        unsigned threads;
        bool split;
        FitMode mode;
    };
    for (const Variant& v : {Variant{"threads:1", 1, false, FitMode::kFit},
                             Variant{"threads:2", 2, false, FitMode::kFit},
                             Variant{"threads:2/split", 2, true, FitMode::kFit},
                             Variant{"threads:1/fill", 1, false, FitMode::kFill},
                             Variant{"threads:2/fill", 2, false, FitMode::kFill}}) {
        benchmark::RegisterBenchmark(("Convert/" + p.name + "/" + v.name).c_str(), BM_Convert, p,
                                     v.threads, v.split, v.mode)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime();
    }
    for (const DitherMode dither : {DitherMode::kNone, DitherMode::kOrdered, DitherMode::kDiffuse}) {
        for (const unsigned threads : {1u, 2u}) {
            benchmark::RegisterBenchmark(("ConvertAndPack/" + p.name + "/threads:" +
                                          std::to_string(threads) + "/" + DitherModeText(dither))
                                             .c_str(),
                                         BM_ConvertAndPack, p, threads, dither)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark(("LibjpegTurboDecode/" + p.name).c_str(), BM_LibjpegTurboDecode, p)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
}

} // namespace
} // namespace glintwell::bench

int main(int argc, char** argv) {
    using glintwell::bench::Picture;
    // --picture=FILE arguments name JPEG files to time besides the generated pictures.
    std::vector<Picture> pictures(std::begin(glintwell::bench::kPictures),
                                  std::end(glintwell::bench::kPictures));
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--picture=", 10) == 0) {
            const std::string file = argv[i] + 10;
            const std::size_t slash = file.find_last_of('/');
            pictures.push_back(Picture{slash == std::string::npos ? file : file.substr(slash + 1),
                                       0, 0, false, file, 1});
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    for (const Picture& p : pictures) {
        glintwell::bench::Register(p);
    }
    for (const std::uint32_t format : {glintwell::kPixelFormat16Bit, glintwell::kPixelFormat18Bit}) {
        for (const glintwell::DitherMode dither :
             {glintwell::DitherMode::kNone, glintwell::DitherMode::kOrdered,
              glintwell::DitherMode::kDiffuse}) {
            benchmark::RegisterBenchmark(("Pack/format:" + std::to_string(format) + "/" +
                                          glintwell::DitherModeText(dither))
                                             .c_str(),
                                         glintwell::bench::BM_Pack, format, dither)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
