/*
 * Decodes a JPEG with libjpeg and works out, pixel by pixel, the raster it should give on the
 * screen. MakeReferenceRaster has DecodeRaw fill one Plane per component, computes the fitted size
 * in integers, and has AxisSpans turn each axis into a list of Spans. For each raster row it then
 * visits the picture pixels under every column, finds their stored place with StoredPlace,
 * converts them with PixelBgr and adds them to one sum per column. The averages are written once
 * the row's last picture line is in. Nothing is kept between calls.
 */
#include "ReferenceRaster.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "ExifOrientation.h"

namespace glintwell::testing {
namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 480;

struct ErrorManager {
    // Must stay the first member: OnError is given a pointer to this part and casts it to the
    // whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg does not allow error_exit to return, so control goes back to the setjmp in
    // DecodeRaw, with the text already stored beside the jump buffer.
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr, int) {} // warnings (such as corrupt data) are not our business

// One component's decoded samples, padded to whole MCUs.
struct Plane {
    // Samples from one row to the next; the padding can make it larger than the component's real
    // width.
    int stride = 0;
    int rows = 0;
    int h_samp = 1, v_samp = 1;
    std::vector<std::uint8_t> samples;
};

struct RawPicture {
    int width = 0, height = 0;
    int max_h = 1, max_v = 1;
    std::vector<Plane> planes;
};

bool DecodeRaw(std::span<const std::uint8_t> jpeg, RawPicture& pic, std::string& error) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    std::vector<JSAMPROW> rows; // sized before any libjpeg call can jump out
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    // Gives 0 when first reached and 1 when OnError jumps back. It stands before
    // jpeg_create_decompress because that call can already fail.
    if (setjmp(err.jump)) {
        error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in default settings, so these are changed after it and before
    // jpeg_start_decompress acts on them. Raw output hands over each component at its own
    // sampling, which leaves the chroma repetition and the colour sums to PixelBgr.
    cinfo.raw_data_out = TRUE;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);

    pic.width = static_cast<int>(cinfo.image_width);
    pic.height = static_cast<int>(cinfo.image_height);
    pic.max_h = cinfo.max_h_samp_factor;
    pic.max_v = cinfo.max_v_samp_factor;
    pic.planes.resize(cinfo.num_components);
    const int imcu_rows = static_cast<int>(cinfo.total_iMCU_rows);
    std::size_t total_rows = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        Plane& p = pic.planes[c];
        p.h_samp = comp.h_samp_factor;
        p.v_samp = comp.v_samp_factor;
        // An 83 x 61 picture with 2x2 luma and 1x1 chroma has 6 MCUs of 16 pixels per row and 4
        // MCU rows: luma gets 96 x 64 samples, each chroma plane 48 x 32.
        p.stride = static_cast<int>(cinfo.MCUs_per_row) * comp.h_samp_factor * DCTSIZE;
        p.rows = imcu_rows * comp.v_samp_factor * DCTSIZE;
        p.samples.resize(static_cast<std::size_t>(p.stride) * p.rows);
        total_rows += static_cast<std::size_t>(comp.v_samp_factor) * DCTSIZE;
    }
    rows.resize(total_rows);
    std::vector<JSAMPARRAY> per_component(cinfo.num_components);
    for (int imcu = 0; imcu < imcu_rows; ++imcu) {
        // The same pointer table is aimed anew at each MCU row, so libjpeg writes straight into
        // the planes. With 2x2 luma it holds 16 luma pointers, then 8 for each chroma plane.
        std::size_t next = 0;
        for (int c = 0; c < cinfo.num_components; ++c) {
            Plane& p = pic.planes[c];
            per_component[c] = &rows[next];
            const int first = imcu * p.v_samp * DCTSIZE;
            for (int r = 0; r < p.v_samp * DCTSIZE; ++r)
                rows[next++] = &p.samples[static_cast<std::size_t>(first + r) * p.stride];
        }
        // One call delivers one whole MCU row; libjpeg raises an error when offered fewer lines
        // than that.
        jpeg_read_raw_data(&cinfo, per_component.data(),
                           static_cast<JDIMENSION>(pic.max_v * DCTSIZE));
    }
    jpeg_abort_decompress(&cinfo); // the end-of-image marker need not be there
    jpeg_destroy_decompress(&cinfo);
    return true;
}

int ClampByte(int v) {
    return std::clamp(v, 0, 255);
}

// The converter's colour conversion of one picture pixel, chroma repeated over the luma
// samples it covers.
void PixelBgr(const RawPicture& pic, int x, int y, int bgr[3]) {
    const Plane& luma = pic.planes[0];
    const int Y = luma.samples[static_cast<std::size_t>(y) * luma.stride + x];
    int cb = 0, cr = 0;
    // With any other number of components cb and cr stay 0, and blue, green and red all equal Y.
    if (pic.planes.size() == 3) {
        auto chroma = [&](const Plane& p) {
            // With max_h 2 and a chroma h_samp of 1, pixels 10 and 11 both read chroma column 5.
            const int cy = y / (pic.max_v / p.v_samp), cx = x / (pic.max_h / p.h_samp);
            return p.samples[static_cast<std::size_t>(cy) * p.stride + cx] - 128;
        };
        cb = chroma(pic.planes[1]);
        cr = chroma(pic.planes[2]);
    }
    // The factors are scaled by 256, and the shift rounds down, for negative sums too. Y 100, cb
    // -20, cr 50 give blue 15930 >> 8 = 62, green 17780 >> 8 = 69 and red 43590 >> 8 = 170.
    bgr[0] = ClampByte((256 * Y + 411 * cb - 29 * cr) >> 8);
    bgr[1] = ClampByte((256 * Y - 159 * cb - 220 * cr) >> 8);
    bgr[2] = ClampByte((256 * Y + 18 * cb + 367 * cr) >> 8);
}

// The stored place of the pixel at (x, y) of the upright picture, for a stored picture of
// width x height.
void StoredPlace(int orientation, int x, int y, int width, int height, int& sx, int& sy) {
    // Width and height are those of the stored picture, so from 5 to 8 x runs below height and y
    // below width. For 6 and a stored 4 x 3 picture, upright (0, 0) is stored (0, 2) and upright
    // (2, 0) is stored (0, 0).
    switch (orientation) {
    case 2:
        sx = width - 1 - x;
        sy = y;
        break;
    case 3:
        sx = width - 1 - x;
        sy = height - 1 - y;
        break;
    case 4:
        sx = x;
        sy = height - 1 - y;
        break;
    case 5:
        sx = y;
        sy = x;
        break;
    case 6:
        sx = y;
        sy = height - 1 - x;
        break;
    case 7:
        sx = width - 1 - y;
        sy = height - 1 - x;
        break;
    case 8:
        sx = width - 1 - y;
        sy = x;
        break;
    default:
        sx = x;
        sy = y;
        break;
    }
}

// Source ranges [first, last) of the picture that one raster column or row shows.
struct Span {
    int screen = 0;
    int first = 0, last = 0;
};

// Folding along an axis where the picture (size n) is at least its fitted size f: each
// picture line adds f to a running sum and the target moves on whenever the sum reaches n.
// Where the picture is smaller, line i of the fitted size shows picture line i * n / f.
// Lines left over after the last move (only when f is 0) still land on the current column
// but never complete a row: `keep_rest` tells which.
std::vector<Span> AxisSpans(std::uint32_t n, std::uint32_t f, int start, bool keep_rest) {
    std::vector<Span> spans;
    if (n >= f) {
        std::uint32_t sum = 0;
        int target = start;
        int first = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            sum += f;
            if (sum >= n) {
                sum -= n;
                spans.push_back({target, first, static_cast<int>(i) + 1});
                first = static_cast<int>(i) + 1;
                ++target;
            }
        }
        if (keep_rest && first < static_cast<int>(n))
            spans.push_back({target, first, static_cast<int>(n)});
    } else {
        for (std::uint32_t i = 0; i < f; ++i) {
            // For n 3 and f 5 the lines shown are 0, 0, 1, 1, 2; as i stays below f, the result
            // stays below n.
            const int src = static_cast<int>(std::uint64_t{i} * n / f);
            spans.push_back({start + static_cast<int>(i), src, src + 1});
        }
    }
    return spans;
}

} // namespace

bool MakeReferenceRaster(std::span<const std::uint8_t> jpeg, ReferenceRaster& out,
                         std::string* error) {
    RawPicture pic;
    std::string why;
    // A failed decode leaves `out` as it was; after this point each of its fields is set anew.
    if (!DecodeRaw(jpeg, pic, why)) {
        if (error)
            *error = why;
        return false;
    }
    out.width = pic.width;
    out.height = pic.height;
    out.orientation = static_cast<int>(ReadExifOrientation(jpeg));
    // Orientations 5 to 8 exchange the axes, so the upright width is the stored height.
    const bool swap = out.orientation >= 5;
    out.components = static_cast<int>(pic.planes.size());
    out.raster.assign(static_cast<std::size_t>(kScreenW) * kScreenH * 3, 0);
    out.covered.assign(static_cast<std::size_t>(kScreenW) * kScreenH, false);

    // The upright picture's size.
    const std::uint32_t w = static_cast<std::uint32_t>(swap ? pic.height : pic.width);
    const std::uint32_t h = static_cast<std::uint32_t>(swap ? pic.width : pic.height);
    // The larger of the two ratios decides which axis fills the screen. For 83 x 61 they are 106
    // and 130, so the height becomes 480 and the width 84992 / 130 = 653, with a left margin of
    // 73. Sizes of at least 1 keep the divisor above 0.
    const std::uint32_t wf = w * 1024 / kScreenW, hf = h * 1024 / kScreenH;
    std::uint32_t fit_w, fit_h;
    if (wf < hf) {
        fit_w = w * 1024 / hf;
        fit_h = kScreenH;
    } else {
        fit_w = kScreenW;
        fit_h = h * 1024 / wf;
    }
    // The rounded-down ratio can make the other side too large: 5 x 3 gives 6 and 6, and then a
    // height of 3072 / 6 = 512, which is cut to 480.
    fit_w = std::min<std::uint32_t>(fit_w, kScreenW);
    fit_h = std::min<std::uint32_t>(fit_h, kScreenH);
    const int top = (kScreenH - static_cast<int>(fit_h)) / 2;
    const int start = (kScreenW - static_cast<int>(fit_w)) / 2;

    const std::vector<Span> rows = AxisSpans(h, fit_h, top, false);
    // A 1 x 2000 picture has a fitted width of 1024 / 4266 = 0, yet its only column still lands on
    // raster column 400. A picture so flat that fit_h is 0 gets no rows and stays black.
    const std::vector<Span> cols = AxisSpans(w, fit_w, start, true);

    std::vector<std::uint64_t> sums(static_cast<std::size_t>(kScreenW) * 3);
    std::vector<std::uint64_t> counts(kScreenW);
    for (const Span& row : rows) {
        if (row.screen < 0 || row.screen >= kScreenH)
            continue;
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = row.first; y < row.last; ++y) {
            for (const Span& col : cols) {
                if (col.screen < 0 || col.screen >= kScreenW)
                    continue;
                for (int x = col.first; x < col.last; ++x) {
                    int bgr[3], sx = 0, sy = 0;
                    StoredPlace(out.orientation, x, y, pic.width, pic.height, sx, sy);
                    PixelBgr(pic, sx, sy, bgr);
                    for (int k = 0; k < 3; ++k)
                        sums[col.screen * 3 + k] += static_cast<std::uint64_t>(bgr[k]);
                    ++counts[col.screen];
                }
            }
        }
        std::uint8_t* dst = &out.raster[static_cast<std::size_t>(row.screen) * kScreenW * 3];
        for (int c = 0; c < kScreenW; ++c) {
            // A column without picture pixels is margin: it keeps the black from the start, is not
            // marked as covered, and must not be divided by its count of 0.
            if (counts[c] == 0)
                continue;
            out.covered[static_cast<std::size_t>(row.screen) * kScreenW + c] = true;
            for (int k = 0; k < 3; ++k)
                dst[c * 3 + k] = static_cast<std::uint8_t>(sums[c * 3 + k] / counts[c]);
        }
    }
    return true;
}

} // namespace glintwell::testing
