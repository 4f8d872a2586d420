#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WinUsbApi.h"

namespace glintwell::test {

// The configuration manager, the kernel and WinUSB played from a script, for one test at a
// time. Table() gives the function table that plays it; every call is written to `calls` as
// text with its arguments, handles by name ("file", "winusb", "event1" and "event2" in the
// order of creation, "heap", "block" for the list buffer).
class FakeWinUsb {
public:
    struct Start {
        BOOL result = FALSE;
        DWORD error = ERROR_IO_PENDING;
    };
    struct Completion {
        BOOL result = TRUE;
        DWORD bytes = 0;
    };

    FakeWinUsb();
    ~FakeWinUsb();
    FakeWinUsb(const FakeWinUsb&) = delete;
    FakeWinUsb& operator=(const FakeWinUsb&) = delete;

    WinUsbApi Table() const;

    // The present writer interfaces: paths joined by zeros, ended by one more zero.
    std::string interfaces{'\0'};
    // Called after every size query: lets a test change `interfaces` between the two calls.
    std::function<void()> afterSizeQuery;
    CONFIGRET sizeResult = CR_SUCCESS;
    CONFIGRET listResult = CR_SUCCESS; // used when the buffer is large enough
    bool heapFails = false;
    bool createFileFails = false;
    bool initializeFails = false;
    int refusedPipePolicy = 0; // 1-based number of the pipe policy call to refuse
    bool powerPolicyFails = false;
    int refusedEvent = 0; // 1-based number of the CreateEventA call to refuse

    // Transfers: how each start call returns (default: started, under way), how each wait
    // for a reply ends (default: signalled) and how each transfer ends (default: all bytes
    // asked for; a read of the default brings kDefaultReply bytes).
    std::deque<Start> writeStarts, readStarts;
    std::deque<DWORD> waits;
    std::deque<Completion> completions;
    static constexpr DWORD kDefaultReply = 32;

    // Replies that reads bring, one per read, before the default of kDefaultReply bytes.
    std::deque<std::vector<std::uint8_t>> replies;
    // The bytes of every write, as they were when it started.
    std::vector<std::vector<std::uint8_t>> written;

    std::vector<std::string> calls;
    const void* lastWriteData = nullptr;
    void* lastReadBuffer = nullptr;

    // Handles and heap blocks handed out and not given back, by name.
    std::vector<std::string> Outstanding() const;

    static HANDLE FileHandle();
    static WINUSB_INTERFACE_HANDLE UsbHandle();

    // What the fake functions work on.
    static FakeWinUsb& Current();
    std::string Name(const void* handle) const;
    void Log(std::string call) { calls.push_back(std::move(call)); }
    void Fail(DWORD error) { lastError = error; }

    DWORD lastError = ERROR_SUCCESS;
    std::map<const void*, std::string> live; // handle or block -> name
    int pipePolicyCalls = 0;
    int eventCalls = 0;
    std::map<const OVERLAPPED*, DWORD> underWay; // record -> bytes asked for
};

// Paths joined as the configuration manager lists them.
std::string InterfaceList(const std::vector<std::string>& paths);

} // namespace glintwell::test
