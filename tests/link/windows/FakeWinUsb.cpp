/*
 * Stands in for the Windows configuration manager, heap, file, event and WinUSB calls, so that a
 * link can be tested without a device. Table() hands out plain functions that find the test's
 * object through Current(), log the call with its arguments (ProcessHeap and LastError do not) and
 * then succeed or fail as the object's fields tell them. What a call gives out stays in `live`
 * until it is released, and a started transfer stays in `underWay` until its result is collected;
 * Outstanding() lists both. A FakeWinUsb must therefore exist before the table's functions are
 * used.
 */
#include "FakeWinUsb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace glintwell::test {
namespace {

// The Windows signatures have no room for a context argument, so the functions reach their object
// through this pointer. Only one object may exist at a time: a second would take the pointer over,
// and the end of either would clear it.
FakeWinUsb* g_current = nullptr;

// Distinct values that no real handle of the test process has; nothing dereferences them.
HANDLE Handle(std::uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
const HANDLE kHeap = Handle(0x4000);

// `digits` is a minimum width filled with zeros: Hex(2, 2) gives 0x02, while Hex(2) gives 0x2.
std::string Hex(unsigned long value, int digits = 0) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*lx", digits, value);
    return text;
}

std::string Pipe(UCHAR pipe) {
    return Hex(pipe, 2);
}

std::string Number(unsigned long long value) {
    return std::to_string(value);
}

std::string ClassName(const GUID* id) {
    constexpr GUID kWriterClass = {
        0xA16FB5B8, 0xE015, 0x4FB6, {0xBB, 0x7A, 0x9C, 0xC1, 0x2E, 0x68, 0x96, 0xAD}};
    if (id == nullptr)
        return "no class";
    // A GUID is 16 bytes without padding, so comparing the bytes compares exactly its fields.
    return std::memcmp(id, &kWriterClass, sizeof kWriterClass) == 0 ? "writer class"
                                                                    : "other class";
}

// Real addresses differ from run to run; logging only null or set keeps the expected log text
// fixed.
std::string Pointer(const void* pointer) {
    return pointer == nullptr ? "null" : "set";
}

// The blocks that the fake heap handed out, with their bytes.
std::map<const void*, std::unique_ptr<char[]>>& Blocks() {
    // The map outlives the single FakeWinUsb objects, so each destructor has to take out the
    // blocks its own object still has live.
    static std::map<const void*, std::unique_ptr<char[]>> blocks;
    return blocks;
}

CONFIGRET WINAPI ListSize(PULONG length, LPGUID id, DEVINSTID_A device, ULONG flags) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("CM_Get_Device_Interface_List_SizeA(" + ClassName(id) + ", " + Pointer(device) + ", " +
          Number(flags) + ")");
    if (f.sizeResult != CR_SUCCESS)
        return f.sizeResult;
    *length = static_cast<ULONG>(f.interfaces.size());
    // Runs once the length is stored, so a test can change the list between the two queries. If 10
    // bytes were reported and the list then grows to 20, List gets a length of 10 and answers
    // CR_BUFFER_SMALL.
    if (f.afterSizeQuery)
        f.afterSizeQuery();
    return CR_SUCCESS;
}

CONFIGRET WINAPI List(LPGUID id, DEVINSTID_A device, PCHAR buffer, ULONG length, ULONG flags) {
    FakeWinUsb& f = FakeWinUsb::Current();
    // Must look before the copy below fills the buffer; the log then tells whether the caller
    // passed cleared memory.
    const bool zeroed = std::all_of(buffer, buffer + length, [](char c) { return c == 0; });
    f.Log("CM_Get_Device_Interface_ListA(" + ClassName(id) + ", " + Pointer(device) + ", " +
          f.Name(buffer) + (zeroed ? " zeroed" : " not zeroed") + ", " + Number(length) + ", " +
          Number(flags) + ")");
    if (f.listResult != CR_SUCCESS)
        return f.listResult;
    if (length < f.interfaces.size())
        return CR_BUFFER_SMALL;
    // The list has NUL characters between its paths, so it is copied by size and not as a C
    // string.
    std::memcpy(buffer, f.interfaces.data(), f.interfaces.size());
    return CR_SUCCESS;
}

DWORD WINAPI MapCr(CONFIGRET code, DWORD defaultError) {
    FakeWinUsb::Current().Log("CM_MapCrToWin32Err(" + Number(code) + ", " + Number(defaultError) +
                              ")");
    return 0x1000 + code; // a value that shows the mapping was asked for
}

HANDLE WINAPI ProcessHeap() {
    return kHeap;
}

LPVOID WINAPI Allocate(HANDLE heap, DWORD flags, SIZE_T size) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("HeapAlloc(" + f.Name(heap) + ", " + Hex(flags) + ", " + Number(size) + ")");
    // lastError stays as it was, because the real HeapAlloc does not set an error code when it
    // fails.
    if (f.heapFails)
        return nullptr;
    auto block = std::make_unique<char[]>(size == 0 ? 1 : size);
    // A block that is not asked to be zeroed holds whatever was there before.
    std::memset(block.get(), (flags & HEAP_ZERO_MEMORY) != 0 ? 0 : 0xCD, size == 0 ? 1 : size);
    // The address has to be taken before the move, which leaves `block` empty.
    void* address = block.get();
    Blocks()[address] = std::move(block);
    f.live[address] = "block";
    return address;
}

BOOL WINAPI Free(HANDLE heap, DWORD flags, LPVOID block) {
    FakeWinUsb& f = FakeWinUsb::Current();
    // Logged before the block leaves `live`, or its name would read "unknown". Freeing a block a
    // second time logs just that and returns FALSE.
    f.Log("HeapFree(" + f.Name(heap) + ", " + Hex(flags) + ", " + f.Name(block) + ")");
    f.live.erase(block);
    return Blocks().erase(block) == 1;
}

HANDLE WINAPI OpenFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD attributes, HANDLE model) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("CreateFileA(" + std::string(name) + ", " + Hex(access) + ", " + Hex(share) + ", " +
          Pointer(security) + ", " + Number(disposition) + ", " + Hex(attributes) + ", " +
          Pointer(model) + ")");
    if (f.createFileFails) {
        f.Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The file handle is one fixed value, so a test can have one open file at a time in `live`.
    f.live[FakeWinUsb::FileHandle()] = "file";
    return FakeWinUsb::FileHandle();
}

HANDLE WINAPI MakeEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                        LPCSTR name) {
    FakeWinUsb& f = FakeWinUsb::Current();
    // Refused calls are counted too. With the count starting at 0 and refusedEvent at 2, three
    // calls give event1, null and event3, so an event's number is the number of its call.
    const int number = ++f.eventCalls;
    f.Log("CreateEventA(" + Pointer(security) + ", " + Number(manualReset) + ", " +
          Number(initialState) + ", " + Pointer(name) + ")");
    if (number == f.refusedEvent) {
        f.Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const HANDLE event = Handle(0x3000 + static_cast<std::uintptr_t>(number));
    f.live[event] = "event" + Number(static_cast<unsigned>(number));
    return event;
}

BOOL WINAPI Close(HANDLE handle) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("CloseHandle(" + f.Name(handle) + ")");
    // Returns FALSE for a handle that was never given out or is closed already, as erase then
    // removes nothing.
    return f.live.erase(handle) == 1;
}

DWORD WINAPI LastError() {
    return FakeWinUsb::Current().lastError;
}

DWORD WINAPI Wait(HANDLE handle, DWORD milliseconds) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WaitForSingleObject(" + f.Name(handle) + ", " + Number(milliseconds) + ")");
    // Returns at once and never looks at whether the event is set: the script decides, and once it
    // is used up the wait succeeds. A timeout has to be scripted.
    if (f.waits.empty())
        return WAIT_OBJECT_0;
    const DWORD result = f.waits.front();
    f.waits.pop_front();
    return result;
}

BOOL WINAPI Initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE usb) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_Initialize(" + f.Name(file) + ")");
    // The failed call's value does not enter `live`, so a caller that goes on to use it shows up
    // as "unknown" in the log.
    if (f.initializeFails) {
        *usb = Handle(0xBAD); // what a failed call leaves there is not to be used
        f.Fail(ERROR_BAD_DEVICE);
        return FALSE;
    }
    *usb = FakeWinUsb::UsbHandle();
    f.live[*usb] = "winusb";
    return TRUE;
}

BOOL WINAPI FreeUsb(WINUSB_INTERFACE_HANDLE usb) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_Free(" + f.Name(usb) + ")");
    return f.live.erase(usb) == 1;
}

// The length tells the type: four bytes are read as a ULONG, one byte as a UCHAR. Any other length
// gives "?" without reading the value.
std::string PolicyValue(ULONG length, const void* value) {
    if (length == sizeof(ULONG)) {
        ULONG number = 0;
        std::memcpy(&number, value, sizeof number);
        return Number(number);
    }
    if (length == 1)
        return Number(*static_cast<const UCHAR*>(value));
    return "?";
}

BOOL WINAPI PipePolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG policy, ULONG length,
                       PVOID value) {
    FakeWinUsb& f = FakeWinUsb::Current();
    // One count runs over all pipes and policies, so refusedPipePolicy picks a call by its place
    // in the whole sequence.
    const int number = ++f.pipePolicyCalls;
    f.Log("WinUsb_SetPipePolicy(" + f.Name(usb) + ", " + Pipe(pipe) + ", " + Number(policy) + ", " +
          Number(length) + ", " + PolicyValue(length, value) + ")");
    if (number == f.refusedPipePolicy) {
        f.Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI PowerPolicy(WINUSB_INTERFACE_HANDLE usb, ULONG policy, ULONG length, PVOID value) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_SetPowerPolicy(" + f.Name(usb) + ", " + Hex(policy, 2) + ", " + Number(length) +
          ", " + PolicyValue(length, value) + ")");
    if (f.powerPolicyFails) {
        f.Fail(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return TRUE;
}

std::string RecordName(const FakeWinUsb& f, const OVERLAPPED* record) {
    if (record == nullptr)
        return "no record";
    // The event is left out of the check because it must be set. A record used again with values
    // from an earlier transfer gets the mark in the log.
    const bool cleared = record->Internal == 0 && record->InternalHigh == 0 &&
                         record->Offset == 0 && record->OffsetHigh == 0;
    return f.Name(record->hEvent) + (cleared ? "" : " (record not cleared)");
}

BOOL StartTransfer(FakeWinUsb& f, std::deque<FakeWinUsb::Start>& script, LPOVERLAPPED record,
                   ULONG length, bool read) {
    FakeWinUsb::Start start;
    if (!script.empty()) {
        start = script.front();
        script.pop_front();
    }
    // A transfer is under way after TRUE and also after ERROR_IO_PENDING, the usual answer to an
    // overlapped call. Any other error registers nothing, so there is no result to collect. A
    // write counts its full length, a read at most kDefaultReply bytes.
    if (start.result || start.error == ERROR_IO_PENDING)
        f.underWay[record] = read ? std::min<DWORD>(length, FakeWinUsb::kDefaultReply) : length;
    if (!start.result)
        f.Fail(start.error);
    return start.result;
}

BOOL WINAPI WritePipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer, ULONG length,
                      PULONG moved, LPOVERLAPPED record) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_WritePipe(" + f.Name(usb) + ", " + Pipe(pipe) + ", " + Number(length) + ", " +
          Pointer(moved) + ", " + RecordName(f, record) + ")");
    // The pointer shows which buffer the caller used; the copy on the next line keeps the bytes as
    // they were at this call, even if the buffer changes later. Both are recorded before the start
    // is decided, so a refused write is there too.
    f.lastWriteData = buffer;
    f.written.emplace_back(buffer, buffer + length);
    return StartTransfer(f, f.writeStarts, record, length, false);
}

BOOL WINAPI ReadPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer, ULONG length,
                     PULONG moved, LPOVERLAPPED record) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_ReadPipe(" + f.Name(usb) + ", " + Pipe(pipe) + ", " + Number(length) + ", " +
          Pointer(moved) + ", " + RecordName(f, record) + ")");
    f.lastReadBuffer = buffer;
    const BOOL started = StartTransfer(f, f.readStarts, record, length, true);
    // A read that did not start leaves the reply in the queue for the next one. Without a scripted
    // reply the buffer stays untouched.
    if (!f.replies.empty() && f.underWay.count(record) == 1) {
        const std::vector<std::uint8_t> reply = std::move(f.replies.front());
        f.replies.pop_front();
        // A reply longer than the buffer is cut and its rest is lost: 600 bytes read into 512 give
        // 512. The bytes are in the buffer from here on, before the result is collected.
        const std::size_t size = std::min<std::size_t>(reply.size(), length);
        std::memcpy(buffer, reply.data(), size);
        f.underWay[record] = static_cast<DWORD>(size);
    }
    return started;
}

BOOL WINAPI OverlappedResult(WINUSB_INTERFACE_HANDLE usb, LPOVERLAPPED record, LPDWORD moved,
                             BOOL wait) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_GetOverlappedResult(" + f.Name(usb) + ", " +
          (record == nullptr ? "no record" : f.Name(record->hEvent)) + ", " + Number(wait) + ")");
    const auto transfer = f.underWay.find(record);
    // A record without a transfer fails, and so does asking twice for the same one, since the
    // first answer removes it.
    if (transfer == f.underWay.end()) {
        f.Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a scripted completion the transfer succeeds with the byte count noted at its start;
    // a scripted one replaces both result and count. `wait` is only logged and nothing blocks.
    FakeWinUsb::Completion end{TRUE, transfer->second};
    f.underWay.erase(transfer);
    if (!f.completions.empty()) {
        end = f.completions.front();
        f.completions.pop_front();
    }
    *moved = end.bytes;
    if (!end.result)
        f.Fail(ERROR_GEN_FAILURE);
    return end.result;
}

// The transfer stays in `underWay`: as with the real call, the caller still has to collect the
// result of an aborted transfer before its record and buffer are free again.
BOOL WINAPI AbortPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_AbortPipe(" + f.Name(usb) + ", " + Pipe(pipe) + ")");
    return TRUE;
}

// Scripted replies stay queued; the call only leaves its trace in the log.
BOOL WINAPI FlushPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe) {
    FakeWinUsb& f = FakeWinUsb::Current();
    f.Log("WinUsb_FlushPipe(" + f.Name(usb) + ", " + Pipe(pipe) + ")");
    return TRUE;
}

} // namespace

FakeWinUsb::FakeWinUsb() {
    g_current = this;
}

FakeWinUsb::~FakeWinUsb() {
    // Frees the heap blocks that were not given back. `live` also holds handles, but these are no
    // keys of the block map, so erasing them does nothing.
    for (const auto& [address, name] : live)
        Blocks().erase(address);
    g_current = nullptr;
}

// There is no null check: calling this without a living object is an error in the test.
FakeWinUsb& FakeWinUsb::Current() {
    return *g_current;
}

HANDLE FakeWinUsb::FileHandle() {
    return Handle(0x1000);
}

WINUSB_INTERFACE_HANDLE FakeWinUsb::UsbHandle() {
    return Handle(0x2000);
}

std::string FakeWinUsb::Name(const void* handle) const {
    if (handle == kHeap)
        return "heap";
    if (handle == nullptr)
        return "null";
    if (handle == INVALID_HANDLE_VALUE)
        return "invalid";
    const auto found = live.find(handle);
    // "unknown" means never given out or released already, which is how use after closing becomes
    // visible in the log.
    return found == live.end() ? "unknown" : found->second;
}

// An empty result means that everything was released and every started transfer collected. An open
// file with a read still pending gives "file" and "transfer".
std::vector<std::string> FakeWinUsb::Outstanding() const {
    std::vector<std::string> names;
    for (const auto& [address, name] : live)
        names.push_back(name);
    for (std::size_t i = 0; i < underWay.size(); ++i)
        names.push_back("transfer");
    return names;
}

// The table keeps no link to this object; its functions serve whichever object is current when
// they are called.
WinUsbApi FakeWinUsb::Table() const {
    WinUsbApi api;
    api.CM_Get_Device_Interface_List_SizeA = &ListSize;
    api.CM_Get_Device_Interface_ListA = &List;
    api.CM_MapCrToWin32Err = &MapCr;
    api.GetProcessHeap = &ProcessHeap;
    api.HeapAlloc = &Allocate;
    api.HeapFree = &Free;
    api.CreateFileA = &OpenFile;
    api.CreateEventA = &MakeEvent;
    api.CloseHandle = &Close;
    api.GetLastError = &LastError;
    api.WaitForSingleObject = &Wait;
    api.WinUsb_Initialize = &Initialize;
    api.WinUsb_Free = &FreeUsb;
    api.WinUsb_SetPipePolicy = &PipePolicy;
    api.WinUsb_SetPowerPolicy = &PowerPolicy;
    api.WinUsb_WritePipe = &WritePipe;
    api.WinUsb_ReadPipe = &ReadPipe;
    api.WinUsb_GetOverlappedResult = &OverlappedResult;
    api.WinUsb_AbortPipe = &AbortPipe;
    api.WinUsb_FlushPipe = &FlushPipe;
    return api;
}

// Builds the form the configuration manager returns: each path ends with a NUL and one more NUL
// ends the list. The paths "a" and "bc" give 6 characters; no paths give a single NUL.
std::string InterfaceList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        list += path;
        // Appended as a character, because a string literal holding just a NUL would count as
        // empty and add nothing.
        list += '\0';
    }
    list += '\0';
    return list;
}

} // namespace glintwell::test
