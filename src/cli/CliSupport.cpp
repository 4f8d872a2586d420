#include "CliSupport.h"

#include <QSaveFile>
#include <QString>

#include <charconv>
#include <cstdio>
#include <vector>

#include <png.h>

#include "Commands.h"
#include "ScreenRaster.h"

namespace glintwell::cli {

SplitOption Split(std::string_view arg) {
    SplitOption s{arg, {}, false};
    if (arg.starts_with("--")) {
        const std::size_t eq = arg.find('=');
        if (eq != std::string_view::npos) {
            s.name = arg.substr(0, eq);
            s.value = arg.substr(eq + 1);
            s.has_value = true;
        }
    }
    return s;
}

int UsageError(const char* command, const std::string& problem) {
    std::fprintf(stderr,
                 "glintwell-cli %s: %s\n"
                 "Run 'glintwell-cli %s --help' for usage.\n",
                 command, problem.c_str(), command);
    return kExitUsage;
}

std::optional<std::uint32_t> ParseWriterType(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

WriterConnection::WriterConnection(std::optional<std::uint32_t> simulateType) {
    if (simulateType) {
        simulated_ = std::make_unique<SimulatedWriter>(*simulateType);
        installed_ = std::make_unique<ScopedUsbBackend>(*simulated_);
    } else {
        usb_ = std::make_unique<LibusbBackend>();
        installed_ = std::make_unique<ScopedUsbBackend>(*usb_);
    }
}

Clock& WriterConnection::WaitClock() {
    return simulated_ ? static_cast<Clock&>(noWait_) : Clock::System();
}

int WriterConnection::ReportOpenFailure(int status) const {
    if (!usb_ || usb_->LastOpenFailure() == UsbOpenFailure::kNone)
        return status;
    std::fprintf(stderr, "%s\n", DescribeOpenFailure(usb_->LastOpenFailure()).c_str());
    return usb_->LastOpenFailure() == UsbOpenFailure::kNoPermission ? kExitNoAccess : status;
}

namespace {

// Runs `write` on a temporary file beside `path` and puts it in place only if it
// succeeded. `write` returns an empty string or what went wrong.
template <typename Write> std::string SaveWhole(const std::string& path, Write write) {
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    if (std::string problem = write(file); !problem.empty()) {
        file.cancelWriting();
        return problem;
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return {};
}

} // namespace

std::string SaveRasterPng(const std::string& path, std::span<const std::uint8_t> raster) {
    if (raster.size() < kRasterBytes)
        return "the picture is incomplete";
    // An 8-bit RGB PNG with the raster's values unchanged (the encoder reads them in the
    // raster's blue, green, red order).
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_BGR;
    // Rows apart by a number of components, here one byte each.
    const auto stride = static_cast<png_int_32>(kRasterRowBytes);
    const auto failed = [&image] {
        const std::string problem = image.message;
        png_image_free(&image);
        return "could not encode the PNG: " + problem;
    };
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, raster.data(), stride, nullptr))
        return failed();
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, raster.data(), stride,
                                   nullptr))
        return failed();
    encoded.resize(size);
    return SaveFileWhole(path, encoded);
}

std::string SaveFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    return SaveWhole(path, [&](QSaveFile& file) -> std::string {
        const qint64 written = file.write(reinterpret_cast<const char*>(data.data()),
                                          static_cast<qint64>(data.size()));
        return written == static_cast<qint64>(data.size()) ? std::string()
                                                           : file.errorString().toStdString();
    });
}

} // namespace glintwell::cli
