#include "WinUsbBackend.h"

#include <algorithm>
#include <chrono>

#include <cstring>
#include <limits>

#include "WinUsbApi.h"

namespace glintwell {

namespace {

// The device interface class that the writer's driver registers.
constexpr GUID kWriterInterfaceClass = {
    0xA16FB5B8, 0xE015, 0x4FB6, {0xBB, 0x7A, 0x9C, 0xC1, 0x2E, 0x68, 0x96, 0xAD}};

constexpr UCHAR kOutPipe = 0x02;
constexpr UCHAR kInPipe = 0x81;

struct ListResult {
    DWORD error = ERROR_SUCCESS;
    std::vector<std::string> paths;
};

DWORD MappedError(const WinUsbApi& api, CONFIGRET code) {
    if (api.CM_MapCrToWin32Err == nullptr)
        return ERROR_INVALID_DATA;
    return api.CM_MapCrToWin32Err(code, ERROR_INVALID_DATA);
}

// Splits a list of zero-terminated paths ended by an empty one. Nothing past `size` is
// read; a path whose zero does not come within `size` is not taken.
std::vector<std::string> SplitPaths(const char* list, std::size_t size) {
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < size) {
        const void* end = std::memchr(list + at, '\0', size - at);
        if (end == nullptr)
            break;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const char*>(end) - (list + at));
        if (length == 0)
            break;
        paths.emplace_back(list + at, length);
        at += length + 1;
    }
    return paths;
}

// The present interfaces of the writer's class. The list's size is asked for first and the
// list fetched into a zero-filled buffer of that size; when writers came in between, the
// fetch reports CR_BUFFER_SMALL and both steps are done again, kWinUsbListAttempts times at
// most.
ListResult ListInterfaces(const WinUsbApi& api) {
    ListResult result;
    GUID interfaceClass = kWriterInterfaceClass;
    CONFIGRET code = CR_BUFFER_SMALL;
    for (int attempt = 0; attempt < kWinUsbListAttempts && code == CR_BUFFER_SMALL; ++attempt) {
        ULONG size = 0;
        code = api.CM_Get_Device_Interface_List_SizeA(&size, &interfaceClass, nullptr,
                                                      CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
        if (code != CR_SUCCESS)
            break;
        // A list of no characters at all cannot hold a path (an empty list is one zero).
        if (size == 0)
            return result;
        const HANDLE heap = api.GetProcessHeap();
        char* list = heap == nullptr
                         ? nullptr
                         : static_cast<char*>(api.HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
        if (list == nullptr) {
            result.error = ERROR_OUTOFMEMORY;
            return result;
        }
        code = api.CM_Get_Device_Interface_ListA(&interfaceClass, nullptr, list, size,
                                                 CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
        if (code == CR_SUCCESS)
            result.paths = SplitPaths(list, size);
        api.HeapFree(heap, 0, list);
    }
    if (code != CR_SUCCESS)
        result.error = MappedError(api, code);
    return result;
}

// Both pipes clear a stall by themselves; a request that does not go out in time fails
// instead of blocking. Replies get no transfer timeout: Read bounds its own wait. Selective
// suspend is switched off so that the writer stays awake between commands; a driver that
// refuses that policy still moves transfers, so its refusal is not a failure.
bool Configure(const WinUsbApi& api, WINUSB_INTERFACE_HANDLE usb) {
    ULONG clearStall = TRUE;
    if (!api.WinUsb_SetPipePolicy(usb, kOutPipe, AUTO_CLEAR_STALL, sizeof clearStall, &clearStall))
        return false;
    if (!api.WinUsb_SetPipePolicy(usb, kInPipe, AUTO_CLEAR_STALL, sizeof clearStall, &clearStall))
        return false;
    UCHAR autoSuspend = FALSE;
    api.WinUsb_SetPowerPolicy(usb, AUTO_SUSPEND, sizeof autoSuspend, &autoSuspend);
    ULONG outTimeout = kWinUsbOutTimeoutMs;
    return api.WinUsb_SetPipePolicy(usb, kOutPipe, PIPE_TRANSFER_TIMEOUT, sizeof outTimeout,
                                    &outTimeout);
}

} // namespace

// The handles of one open writer and the two overlapped records that all transfers use.
struct WinUsbBackend::Connection {
    HANDLE file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    HANDLE readEvent = INVALID_HANDLE_VALUE;
    HANDLE writeEvent = INVALID_HANDLE_VALUE;
    OVERLAPPED readRecord{};
    OVERLAPPED writeRecord{};
};

WinUsbBackend::WinUsbBackend() : WinUsbBackend(SystemWinUsbApi()) {}

WinUsbBackend::WinUsbBackend(const WinUsbApi& api)
    : api_(api), connection_(std::make_unique<Connection>()) {}

WinUsbBackend::~WinUsbBackend() {
    Close();
}

bool WinUsbBackend::Open() {
    if (open_) {
        last_failure_ = WinUsbOpenFailure::kAlreadyOpen;
        last_error_ = 0;
        return false;
    }
    last_error_ = 0;
    last_failure_ = OpenFirstWriter();
    open_ = last_failure_ == WinUsbOpenFailure::kNone;
    return open_;
}

WinUsbOpenFailure WinUsbBackend::OpenFirstWriter() {
    if (!api_.HasWriterAccess())
        return WinUsbOpenFailure::kUnavailable;

    ListResult list = ListInterfaces(api_);
    if (list.error != ERROR_SUCCESS) {
        last_error_ = list.error;
        return WinUsbOpenFailure::kListFailed;
    }
    if (list.paths.empty())
        return WinUsbOpenFailure::kNotFound;
    // The chosen writer, or the first; the job chooses when more than one is present.
    auto at = list.paths.begin();
    if (!chosen_.empty())
        at = std::find(list.paths.begin(), list.paths.end(), chosen_);
    if (at == list.paths.end())
        return WinUsbOpenFailure::kNotFound;
    const std::string& path = *at;
    if (path.size() >= kWinUsbPathCapacity)
        return WinUsbOpenFailure::kPathTooLong;

    Connection& c = *connection_;
    c.file = api_.CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (c.file == INVALID_HANDLE_VALUE) {
        last_error_ = api_.GetLastError();
        return WinUsbOpenFailure::kOpenFailed;
    }
    if (!api_.WinUsb_Initialize(c.file, &c.usb)) {
        last_error_ = api_.GetLastError();
        c.usb = nullptr;
        Release();
        return WinUsbOpenFailure::kInitializeFailed;
    }

    if (!Configure(api_, c.usb)) {
        last_error_ = api_.GetLastError();
        Release();
        return WinUsbOpenFailure::kConfigureFailed;
    }

    // Manual-reset, not signalled: each transfer start resets its event, its end sets it.
    c.readEvent = api_.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (c.readEvent != nullptr)
        c.writeEvent = api_.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (c.readEvent == nullptr || c.writeEvent == nullptr) {
        last_error_ = api_.GetLastError();
        Release();
        return WinUsbOpenFailure::kEventFailed;
    }
    return WinUsbOpenFailure::kNone;
}

// Releases whatever the connection holds, in the order it was acquired from last to first
// for the device (interface, then file) and then the events (read, then write).
void WinUsbBackend::Release() {
    Connection& c = *connection_;
    if (c.usb != nullptr)
        api_.WinUsb_Free(c.usb);
    if (c.file != INVALID_HANDLE_VALUE)
        api_.CloseHandle(c.file);
    for (HANDLE* event : {&c.readEvent, &c.writeEvent}) {
        if (*event != nullptr && *event != INVALID_HANDLE_VALUE)
            api_.CloseHandle(*event);
    }
    *connection_ = Connection{};
}

void WinUsbBackend::Close() {
    if (!open_)
        return;
    open_ = false;
    Connection& c = *connection_;
    api_.WinUsb_AbortPipe(c.usb, kOutPipe);
    api_.WinUsb_AbortPipe(c.usb, kInPipe);
    api_.WinUsb_FlushPipe(c.usb, kOutPipe);
    api_.WinUsb_FlushPipe(c.usb, kInPipe);
    Release();
}

// The result of a start call that returned FALSE: 0 when the transfer was started and is
// under way, else the transfer's result.
int WinUsbBackend::StartFailure() const {
    const DWORD error = api_.GetLastError();
    if (error == ERROR_IO_PENDING)
        return 0;
    if (error == ERROR_SEM_TIMEOUT)
        return kTransferTimeoutAtStart;
    return kTransferFailed;
}

int WinUsbBackend::Write(std::span<const std::uint8_t> bytes) {
    if (!open_ || bytes.empty() ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return kTransferFailed;
    Connection& c = *connection_;
    c.writeRecord = OVERLAPPED{};
    c.writeRecord.hEvent = c.writeEvent;
    const ULONG count = static_cast<ULONG>(bytes.size());
    // WinUSB takes a non-const buffer for both directions; a write only reads it.
    if (!api_.WinUsb_WritePipe(c.usb, kOutPipe, const_cast<PUCHAR>(bytes.data()), count, nullptr,
                               &c.writeRecord)) {
        if (const int failed = StartFailure(); failed != 0)
            return failed;
    }
    // The OUT pipe's transfer timeout bounds this wait.
    DWORD moved = 0;
    if (!api_.WinUsb_GetOverlappedResult(c.usb, &c.writeRecord, &moved, TRUE))
        return kTransferFailed;
    if (moved == 0)
        return 0;
    return moved == count ? static_cast<int>(moved) : kTransferFailed;
}

int WinUsbBackend::Read(std::span<std::uint8_t> buffer) {
    return ReadWithin(buffer, std::chrono::milliseconds(kWinUsbReplyWaitMs));
}

int WinUsbBackend::ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
    if (!open_ || buffer.size() < kReadRequestSize)
        return kTransferFailed;
    Connection& c = *connection_;
    c.readRecord = OVERLAPPED{};
    c.readRecord.hEvent = c.readEvent;
    if (!api_.WinUsb_ReadPipe(c.usb, kInPipe, buffer.data(), static_cast<ULONG>(kReadRequestSize),
                              nullptr, &c.readRecord)) {
        if (const int failed = StartFailure(); failed != 0)
            return failed;
        // A writer that never answers must not hold the program: when the wait runs out, the
        // transfer is aborted and its end collected, so that neither the record nor the
        // caller's buffer is in use any more when Read returns.
        const auto waitMs = static_cast<DWORD>(
            std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, kWinUsbReplyWaitMs));
        if (api_.WaitForSingleObject(c.readEvent, waitMs) != WAIT_OBJECT_0) {
            api_.WinUsb_AbortPipe(c.usb, kInPipe);
            DWORD ignored = 0;
            api_.WinUsb_GetOverlappedResult(c.usb, &c.readRecord, &ignored, TRUE);
            return kTransferFailed;
        }
    }
    DWORD received = 0;
    if (!api_.WinUsb_GetOverlappedResult(c.usb, &c.readRecord, &received, TRUE))
        return kTransferFailed;
    if (received > kReadRequestSize)
        return kTransferFailed;
    return static_cast<int>(received);
}

std::vector<std::string> WinUsbBackend::WriterLocations() {
    if (!api_.HasWriterAccess())
        return {};
    return ListInterfaces(api_).paths;
}

WriterInterfaceList ListWriterInterfaces() {
    return ListWriterInterfaces(SystemWinUsbApi());
}

WriterInterfaceList ListWriterInterfaces(const WinUsbApi& api) {
    WriterInterfaceList found;
    if (!api.HasDeviceList()) {
        found.error = ERROR_PROC_NOT_FOUND;
        return found;
    }
    ListResult list = ListInterfaces(api);
    found.error = list.error;
    found.listed = list.error == ERROR_SUCCESS;
    found.paths = std::move(list.paths);
    return found;
}

} // namespace glintwell
