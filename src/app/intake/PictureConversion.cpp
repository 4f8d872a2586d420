// Which decoder a picture goes to, and what the user is told when it is refused.

#include "PictureConversion.h"

#include "CPictureConverter.h"
#include "ExifOrientation.h"
#include "PictureBudget.h"
#include "ScreenRaster.h"

namespace glintwell {
namespace {

constexpr char kCmyk[] = "CMYK JPEG: only colour (RGB or YCbCr) and greyscale JPEGs can be "
                         "loaded; save the picture again in RGB colour";
constexpr char kHighPrecision[] = "12-bit JPEG: only 8-bit JPEGs can be loaded; save the picture "
                                  "again as an 8-bit JPEG";
constexpr char kTooLarge[] = "the picture is too large: at most 65,535 pixels wide or high and "
                             "134,217,728 pixels in all can be loaded";
constexpr char kDamaged[] = "the picture data is damaged and cannot be decoded";
constexpr char kUnsupported[] = "this kind of picture cannot be decoded on this system; save it "
                                "again as a baseline JPEG or a PNG";

// Hands a platform decoder's rows to the fit, refusing pictures over the size limit.
class FitSink final : public DecodedRowSink {
public:
    FitSink(std::uint8_t* raster, Orientation orientation, const FitChoice& choice)
        : raster_(raster), orientation_(orientation), choice_(choice) {}

    bool Begin(std::uint32_t width, std::uint32_t height, RowLayout layout) override {
        start_ = fit_.Begin(width, height, layout, raster_, orientation_, choice_);
        return start_ == DecodedRowFit::Start::kOk;
    }
    void Rows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count) override {
        fit_.AddRows(rows, stride, count);
    }

    DecodedRowFit fit_;
    DecodedRowFit::Start start_ = DecodedRowFit::Start::kOk;

private:
    std::uint8_t* raster_;
    Orientation orientation_;
    FitChoice choice_;
};

PictureConversion Refused(std::string why) { return {false, std::move(why), false, {}}; }

PictureConversion Stopped() {
    return {false, CPictureConverter::RefusalText(CPictureConverter::Refusal::kStopped), true, {}};
}

PictureConversion DecodeOnPlatform(PictureDecoder& decoder, std::span<const std::uint8_t> file,
                                   std::span<std::uint8_t> raster, Orientation orientation,
                                   const FitChoice& choice, const StopRequest* stop) {
    FitSink sink(raster.data(), orientation, choice);
    const PictureDecoder::Result result = decoder.Decode(file, sink, stop);
    switch (result) {
    case PictureDecoder::Result::kDone:
        if (!sink.fit_.Finish()) {
            return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly));
        }
        if (sink.fit_.TransparencyOnEdge()) {
            // Once more, the transparent parts laid on the edge colour now known.
            FitChoice again = choice;
            again.margin = sink.fit_.EdgeColour();
            return DecodeOnPlatform(decoder, file, raster, orientation, again, stop);
        }
        return {true, {}, false, sink.fit_.Covered()};
    case PictureDecoder::Result::kStopped:
        switch (sink.start_) {
        case DecodedRowFit::Start::kZeroSize:
            return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kZeroSize));
        case DecodedRowFit::Start::kTooLarge:
            return Refused(kTooLarge);
        case DecodedRowFit::Start::kNoMemory:
        case DecodedRowFit::Start::kOk:
            break;
        }
        return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kOutOfMemory));
    case PictureDecoder::Result::kCutShort:
        return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly));
    case PictureDecoder::Result::kDamaged:
        return Refused(kDamaged);
    case PictureDecoder::Result::kUnsupported:
        return Refused(kUnsupported);
    case PictureDecoder::Result::kTooManyScans:
        return Refused(kTooManyScansRefusal);
    case PictureDecoder::Result::kStopRequested:
        return Stopped();
    case PictureDecoder::Result::kNoMemory:
        break;
    }
    return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kOutOfMemory));
}

} // namespace

PictureConversion ConvertPicture(std::span<const std::uint8_t> file, std::span<std::uint8_t> raster,
                                 const PictureDecoders* decoders, CPictureConverter& baseline,
                                 const FitChoice& choice, const StopRequest* stop) {
    if (raster.size() < kRasterBytes) {
        return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kNoBuffers));
    }
    const PictureFacts facts = ReadPictureFacts(file);
    PictureDecoder* platform = nullptr;
    if (decoders != nullptr) {
        if (facts.format == PictureFormat::kPng) {
            platform = decoders->png;
        } else if (facts.format == PictureFormat::kJpeg && IsPlatformJpegFrame(facts.frame_marker)) {
            platform = decoders->jpeg;
        }
    }
    if (platform == nullptr) {
        if (decoders != nullptr && decoders->png != nullptr && facts.format == PictureFormat::kUnknown) {
            return Refused(kNotAPictureRefusal);
        }
        baseline.SetFit(choice);
        baseline.SetStopRequest(stop);
        const ConversionResult converted = baseline.Convert(file, raster);
        baseline.SetStopRequest(nullptr);
        if (converted) {
            return {true, {}, false, baseline.Covered()};
        }
        if (converted.refusal == CPictureConverter::Refusal::kStopped) {
            return Stopped();
        }
        // A baseline JPEG laid out in a way our decoder does not take (its components in
        // separate scans, or sampling factors beyond its MCU buffers) is still a JPEG the
        // platform reads.
        const bool layout = converted.refusal == CPictureConverter::Refusal::kSeparateScans ||
                            converted.refusal == CPictureConverter::Refusal::kSamplingLayout;
        if (!layout || decoders == nullptr || decoders->jpeg == nullptr ||
            facts.format != PictureFormat::kJpeg) {
            return Refused(CPictureConverter::RefusalText(converted.refusal));
        }
        platform = decoders->jpeg;
    }

    if (facts.format == PictureFormat::kJpeg) {
        if (facts.precision != 8) {
            return Refused(kHighPrecision);
        }
        if (facts.components == 4) {
            return Refused(kCmyk);
        }
        if (facts.components != 1 && facts.components != 3) {
            return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kComponentCount));
        }
    }
    if (!facts.complete) {
        return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly));
    }
    if (!DecodedRowFit::SizeAllowed(facts.width, facts.height)) {
        return Refused(kTooLarge);
    }
    // What the file's structure shows before any decoder allocates or spends time on it:
    // a scan with no data would be decoded into a picture made up by the decoder, and every
    // scan is a pass over the whole picture.
    if (facts.scan_without_data) {
        return Refused(CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly));
    }
    if (facts.scans > kMaxScans) {
        return Refused(kTooManyScansRefusal);
    }
    if (platform->HeldBytes(facts) > WorkingBytesAllowed(facts)) {
        return Refused(kClaimsTooMuchRefusal);
    }
    // A JPEG stored turned or mirrored is shown upright, whichever decoder reads it (the
    // platform's decoders hand over the stored rows as they are).
    const Orientation orientation = facts.format == PictureFormat::kJpeg
                                        ? ReadExifOrientation(file)
                                        : Orientation::kNormal;
    return DecodeOnPlatform(*platform, file, raster, orientation, choice, stop);
}

} // namespace glintwell
