/*
 * Checks how a WinUsbBackend finds, opens, uses and closes a writer by comparing the exact text
 * log of platform calls with an expected one. Each fixture test scripts the fake (paths, refusals,
 * transfer results), runs the backend on the fake's function table, then compares results, the
 * call log and the handles still held. Parameterised suites walk the ways an open can fail and a
 * transfer can end. Later tests drive the same backend through UsbTransport and CCorvaUsb, and the
 * last one uses the platform's own function table. Since the log is cumulative, a test clears it
 * after setup so that only the calls of interest remain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CCorvaUsb.h"
#include "FakeWinUsb.h"
#include "LinkTestSupport.h"
#include "UsbTransport.h"
#include "WinUsbApi.h"
#include "WinUsbBackend.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

using test::FakeWinUsb;
using test::InterfaceList;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// The two paths differ only between their second and third '#', so opening the wrong writer shows
// up as a different CreateFileA line.
const std::string kFirst =
    R"(\\?\usb#vid_1234&pid_0001#first#{a16fb5b8-e015-4fb6-bb7a-9cc12e6896ad})";
const std::string kSecond =
    R"(\\?\usb#vid_1234&pid_0001#second#{a16fb5b8-e015-4fb6-bb7a-9cc12e6896ad})";

// The calls as the fake writes them down (see FakeWinUsb.h).
const std::string kSizeQuery = "CM_Get_Device_Interface_List_SizeA(writer class, null, 0)";
// The size is the whole list in characters, closing zeros included: a list that holds nothing but
// its final zero gives Alloc(1).
std::string Alloc(std::size_t size) {
    return "HeapAlloc(heap, 0x8, " + std::to_string(size) + ")"; // HEAP_ZERO_MEMORY
}
// Takes the same size as the Alloc before it, because the buffer is made to fit exactly what the
// size query reported.
std::string Fetch(std::size_t size) {
    return "CM_Get_Device_Interface_ListA(writer class, null, block zeroed, " +
           std::to_string(size) + ", 0)";
}
// Follows the fetch whether it succeeded or not, and comes before CreateFileA, so the path has to
// be taken out of the block before this call.
const std::string kHeapFree = "HeapFree(heap, 0x0, block)";
// GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, no security attributes,
// OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, no template.
std::string CreateFile(const std::string& path) {
    // 0xc0000000 is 0x80000000 | 0x40000000, share mode 3 is 1 | 2, and 0x40000080 is 0x40000000 |
    // 0x80. The overlapped flag is what lets transfers be started and waited for through events.
    return "CreateFileA(" + path + ", 0xc0000000, 0x3, null, 3, 0x40000080, null)";
}
// WinUSB is set up on top of the open file handle, so both must be given back when a later step
// fails.
const std::string kInitialize = "WinUsb_Initialize(file)";
// Pipe, policy, value size, value: AUTO_CLEAR_STALL is 2, PIPE_TRANSFER_TIMEOUT is 3.
const std::string kClearStallOut = "WinUsb_SetPipePolicy(winusb, 0x02, 2, 4, 1)";
// Pipe 0x81 is the IN direction (top bit set) and 0x02 the OUT direction. This is the second pipe
// policy call, the one refusedPipePolicy = 2 hits.
const std::string kClearStallIn = "WinUsb_SetPipePolicy(winusb, 0x81, 2, 4, 1)";
// Here 0x81 is the number of the power policy, not the IN pipe. The value is a single byte of 0,
// which turns suspending off.
const std::string kNoSuspend = "WinUsb_SetPowerPolicy(winusb, 0x81, 1, 0)"; // AUTO_SUSPEND
// Third pipe policy call, 2000 ms. Only the OUT pipe gets a timeout this way; a read is limited by
// the wait on its event instead.
const std::string kOutTimeout = "WinUsb_SetPipePolicy(winusb, 0x02, 3, 4, 2000)";
// The text carries no event name, so the read and the write event log the same line; they differ
// only by order of creation.
const std::string kEvent = "CreateEventA(null, 1, 0, null)"; // manual reset, not signalled
// Has to come before the file is closed, because the WinUSB handle is built on the file handle.
const std::string kFreeUsb = "WinUsb_Free(winusb)";
// Stands for the file alone; the events log their own CloseHandle lines by name.
const std::string kCloseFile = "CloseHandle(file)";
// event1 is the read event, event2 the write event.
const std::string kWrite40 = "WinUsb_WritePipe(winusb, 0x02, 40, null, event2)";
// The last argument asks the call to wait until the transfer has ended. The byte count comes from
// here, as the start call gets null for its count.
const std::string kWriteEnd = "WinUsb_GetOverlappedResult(winusb, event2, 1)";
// A read asks for 65568 bytes (65536 + 32) however short the reply will be, so the caller's buffer
// must hold that many.
const std::string kRead = "WinUsb_ReadPipe(winusb, 0x81, 65568, null, event1)";
// The 30000 ms are the limit for an ordinary reply; the reads that drop stale replies at open use
// a shorter one.
const std::string kReplyWait = "WaitForSingleObject(event1, 30000)";
// Also expected after an abort: the kernel may use the buffer and the overlapped record until the
// transfer has ended, so Read must not return earlier.
const std::string kReadEnd = "WinUsb_GetOverlappedResult(winusb, event1, 1)";
// Cancels a read whose wait did not end in a signal. It only asks for the end, so kReadEnd still
// has to follow.
const std::string kAbortIn = "WinUsb_AbortPipe(winusb, 0x81)";

// The full log of a successful open, twelve lines. The list counts only through its size, and the
// path is the one expected to be opened, which need not be the first. The four list calls come
// first, so CreateFileA is at index 4.
Calls OpenCalls(const std::string& list, const std::string& path) {
    return {kSizeQuery,
            Alloc(list.size()),
            Fetch(list.size()),
            kHeapFree,
            CreateFile(path),
            kInitialize,
            kClearStallOut,
            kClearStallIn,
            kNoSuspend,
            kOutTimeout,
            kEvent,
            kEvent};
}

// The last calls of a log, for checking how an operation ended without spelling out its beginning.
Calls Tail(const Calls& calls, std::size_t count) {
    // A log shorter than asked for is returned whole, so the comparison fails with readable output
    // instead of stepping before the first element.
    if (count > calls.size())
        return calls;
    // The cast gives the iterator a signed offset to subtract.
    return Calls(calls.end() - static_cast<std::ptrdiff_t>(count), calls.end());
}

// The member order matters: the table comes from the fake and the backend works on the table, so
// they are built in that order, and the backend is destroyed while both still exist. Some tests
// change api after the backend was built and expect it to notice, so it must work on this very
// table and not on a copy.
class WinUsbBackendTest : public ::testing::Test {
protected:
    // Leaves a connection with an empty log, so that later expectations list only their own calls.
    // A failed ASSERT here returns from this helper only, not from the test that called it.
    void OpenWriter() {
        fake.interfaces = InterfaceList({kFirst});
        ASSERT_TRUE(backend.Open());
        fake.calls.clear();
    }

    FakeWinUsb fake;
    WinUsbApi api = fake.Table();
    WinUsbBackend backend{api};
    // 40 bytes, matching the length in kWrite40.
    Bytes request = Bytes(40, 0x5A);
    // Exactly the smallest buffer Read accepts.
    Bytes reply = Bytes(kReadRequestSize);
};

// With no writer chosen, the first path listed is taken. The list sizes in the log still cover
// both paths.
TEST_F(WinUsbBackendTest, OpensTheFirstOfTwoWritersWithTheseCalls) {
    fake.interfaces = InterfaceList({kFirst, kSecond});
    ASSERT_TRUE(backend.Open());
    EXPECT_TRUE(backend.IsOpen());
    EXPECT_EQ(backend.LastOpenFailure(), WinUsbOpenFailure::kNone);
    EXPECT_EQ(fake.calls, OpenCalls(fake.interfaces, kFirst));
}

// The block sized for one path is too small for two, so it is freed and the lookup starts again
// from the size query rather than just retrying the fetch.
TEST_F(WinUsbBackendTest, ListThatGrewBetweenTheTwoCallsIsAskedForAgain) {
    const std::string before = InterfaceList({kFirst});
    const std::string after = InterfaceList({kFirst, kSecond});
    fake.interfaces = before;
    fake.afterSizeQuery = [&] {
        fake.interfaces = after;
        // Clears itself so that the second size query finds a list that stays as it is. Nothing
        // may follow this statement, since it can destroy the running lambda and its captures.
        fake.afterSizeQuery = nullptr;
    };
    ASSERT_TRUE(backend.Open());
    const Calls expected{kSizeQuery,        Alloc(before.size()), Fetch(before.size()), kHeapFree,
                         kSizeQuery,        Alloc(after.size()),  Fetch(after.size()),  kHeapFree,
                         CreateFile(kFirst)};
    // Four calls for the failed attempt, four for the good one, then CreateFileA. A successful
    // open logs sixteen here, so the range of nine lies within the log.
    EXPECT_EQ(Calls(fake.calls.begin(), fake.calls.begin() + 9), expected);
}

// Covers the upper bound on lookups, without which a list that changes constantly would keep Open
// from returning.
TEST_F(WinUsbBackendTest, ListThatKeepsGrowingIsGivenUpAfterABoundedNumberOfAttempts) {
    fake.interfaces = InterfaceList({kFirst});
    // One character is added after every size query, so each buffer is one short and every fetch
    // answers CR_BUFFER_SMALL.
    fake.afterSizeQuery = [&] { fake.interfaces.insert(0, "x", 1); };
    EXPECT_FALSE(backend.Open());
    EXPECT_EQ(backend.LastOpenFailure(), WinUsbOpenFailure::kListFailed);
    // CR_BUFFER_SMALL is 26, so the value is 0x1000 + 26 = 4122. The offset tells a mapped code
    // apart from the default passed to the mapping call.
    EXPECT_EQ(backend.LastOpenError(), 0x1000u + CR_BUFFER_SMALL); // the mapped code
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), kSizeQuery), kWinUsbListAttempts);
    EXPECT_EQ(fake.calls.back(), "CM_MapCrToWin32Err(26, 13)"); // default ERROR_INVALID_DATA
    EXPECT_TRUE(fake.Outstanding().empty());
}

// The longest path accepted: 4 characters of prefix and 260 - 5 = 255 of filler make 259, and the
// closing zero fills the capacity of 260.
TEST_F(WinUsbBackendTest, PathOf259CharactersOpens) {
    const std::string path = std::string(R"(\\?\)") + std::string(kWinUsbPathCapacity - 5, 'p');
    ASSERT_EQ(path.size(), 259u);
    fake.interfaces = InterfaceList({path});
    ASSERT_TRUE(backend.Open());
    // Index 4 follows the four list calls and shows that the path arrives uncut.
    EXPECT_EQ(fake.calls[4], CreateFile(path));
}

// The power policy is the one setup call that may be refused. The log equals that of a normal
// open, so the steps after it must still run.
TEST_F(WinUsbBackendTest, RefusedPowerPolicyStillOpens) {
    fake.interfaces = InterfaceList({kFirst});
    fake.powerPolicyFails = true;
    EXPECT_TRUE(backend.Open());
    EXPECT_EQ(fake.calls, OpenCalls(fake.interfaces, kFirst));
    EXPECT_EQ(backend.Write(request), 40);
}

// One way for an open to fail: what to set up, and what the backend must then report and have
// called.
struct OpenFailureCase {
    const char* name;
    // Runs after the fake has been given two writers, so it may replace the list. It also gets the
    // table, to take functions out of it.
    std::function<void(FakeWinUsb&, WinUsbApi&)> script;
    WinUsbOpenFailure failure;
    // Zero where no platform call failed: no writer, a path that is too long, or a function that
    // is absent.
    unsigned long error; // LastOpenError
    Calls lastCalls;     // the calls that end the failed open; empty: no call at all
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the case parameter to the ordinary fixture, so every case starts with a fresh fake and
// backend.
class WinUsbOpenFailureTest : public WinUsbBackendTest,
                              public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(WinUsbOpenFailureTest, OpenIsFalseAndEverythingTakenIsGivenBack) {
    const OpenFailureCase& c = GetParam();
    fake.interfaces = InterfaceList({kFirst, kSecond});
    c.script(fake, api);

    EXPECT_FALSE(backend.Open());
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_EQ(backend.LastOpenFailure(), c.failure);
    EXPECT_EQ(backend.LastOpenError(), c.error);
    // An empty expectation needs its own check: Tail with a count of 0 is empty for any log, so
    // comparing would pass even if calls had been made.
    if (c.lastCalls.empty())
        EXPECT_TRUE(fake.calls.empty());
    else
        EXPECT_EQ(Tail(fake.calls, c.lastCalls.size()), c.lastCalls);
    // Covers whatever the failed step left behind it: the list block, the file, the WinUSB handle
    // and the first event.
    EXPECT_TRUE(fake.Outstanding().empty());

    // Counts as closed: nothing moves and closing touches nothing.
    fake.calls.clear();
    EXPECT_EQ(backend.Write(request), kTransferFailed);
    EXPECT_EQ(backend.Read(reply), kTransferFailed);
    backend.Close();
    EXPECT_TRUE(fake.calls.empty());
}

// The same list the test body sets up, needed here because the cases are built without a fixture
// to ask for its size.
const std::string kTwo = InterfaceList({kFirst, kSecond});
// 4 + 256 = 260 characters, one more than the longest path that opens, as the closing zero would
// no longer fit.
const std::string kLongPath = std::string(R"(\\?\)") + std::string(kWinUsbPathCapacity - 4, 'p');

// Cases follow the order of the open: list, path, file, WinUSB, policies, events, then absent
// functions. Each tail shows the release order as well. When the second event is refused, WinUSB
// is freed, the file closed and event1 closed last, as in a normal Close. A refused fetch frees
// the block before the error is mapped, and a path that is too long ends at HeapFree, with no
// CreateFileA.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinUsbOpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"NoWriter",
                        [](FakeWinUsb& f, WinUsbApi&) { f.interfaces = {'\0'}; },
                        WinUsbOpenFailure::kNotFound,
                        0,
                        {kSizeQuery, Alloc(1), Fetch(1), kHeapFree}},
        OpenFailureCase{"ListOfNoCharacters",
                        [](FakeWinUsb& f, WinUsbApi&) { f.interfaces.clear(); },
                        WinUsbOpenFailure::kNotFound,
                        0,
                        {kSizeQuery}},
        OpenFailureCase{"SizeQueryRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.sizeResult = CR_FAILURE; },
                        WinUsbOpenFailure::kListFailed,
                        0x1000 + CR_FAILURE,
                        {kSizeQuery, "CM_MapCrToWin32Err(19, 13)"}},
        OpenFailureCase{"ListRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.listResult = CR_INVALID_DATA; },
                        WinUsbOpenFailure::kListFailed,
                        0x1000 + CR_INVALID_DATA,
                        {Fetch(kTwo.size()), kHeapFree, "CM_MapCrToWin32Err(31, 13)"}},
        OpenFailureCase{"ListRefusedWithoutErrorMapping",
                        [](FakeWinUsb& f, WinUsbApi& a) {
                            f.listResult = CR_INVALID_DATA;
                            // With no mapping function the default, ERROR_INVALID_DATA, is
                            // reported as it is, without the 0x1000 offset, and no mapping call is
                            // logged.
                            a.CM_MapCrToWin32Err = nullptr;
                        },
                        WinUsbOpenFailure::kListFailed,
                        ERROR_INVALID_DATA,
                        {Fetch(kTwo.size()), kHeapFree}},
        OpenFailureCase{"NoMemoryForTheList",
                        [](FakeWinUsb& f, WinUsbApi&) { f.heapFails = true; },
                        WinUsbOpenFailure::kListFailed,
                        ERROR_OUTOFMEMORY,
                        {Alloc(kTwo.size())}},
        OpenFailureCase{
            "PathOf260Characters",
            [](FakeWinUsb& f, WinUsbApi&) { f.interfaces = InterfaceList({kLongPath}); },
            WinUsbOpenFailure::kPathTooLong,
            0,
            {kHeapFree}},
        OpenFailureCase{"CreateFileRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.createFileFails = true; },
                        WinUsbOpenFailure::kOpenFailed,
                        ERROR_ACCESS_DENIED,
                        {CreateFile(kFirst)}},
        OpenFailureCase{"InitializeRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.initializeFails = true; },
                        WinUsbOpenFailure::kInitializeFailed,
                        ERROR_BAD_DEVICE,
                        {kInitialize, kCloseFile}},
        OpenFailureCase{"OutPipeStallPolicyRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.refusedPipePolicy = 1; },
                        WinUsbOpenFailure::kConfigureFailed,
                        ERROR_INVALID_PARAMETER,
                        {kInitialize, kClearStallOut, kFreeUsb, kCloseFile}},
        OpenFailureCase{"InPipeStallPolicyRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.refusedPipePolicy = 2; },
                        WinUsbOpenFailure::kConfigureFailed,
                        ERROR_INVALID_PARAMETER,
                        {kClearStallOut, kClearStallIn, kFreeUsb, kCloseFile}},
        OpenFailureCase{"OutPipeTimeoutPolicyRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.refusedPipePolicy = 3; },
                        WinUsbOpenFailure::kConfigureFailed,
                        ERROR_INVALID_PARAMETER,
                        {kNoSuspend, kOutTimeout, kFreeUsb, kCloseFile}},
        OpenFailureCase{"ReadEventRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.refusedEvent = 1; },
                        WinUsbOpenFailure::kEventFailed,
                        ERROR_NOT_ENOUGH_MEMORY,
                        {kOutTimeout, kEvent, kFreeUsb, kCloseFile}},
        OpenFailureCase{"WriteEventRefused",
                        [](FakeWinUsb& f, WinUsbApi&) { f.refusedEvent = 2; },
                        WinUsbOpenFailure::kEventFailed,
                        ERROR_NOT_ENOUGH_MEMORY,
                        {kEvent, kEvent, kFreeUsb, kCloseFile, "CloseHandle(event1)"}},
        OpenFailureCase{"WinUsbMissing",
                        [](FakeWinUsb&, WinUsbApi& a) { a.WinUsb_Initialize = nullptr; },
                        WinUsbOpenFailure::kUnavailable,
                        0,
                        {}},
        OpenFailureCase{
            "ConfigurationManagerMissing",
            [](FakeWinUsb&, WinUsbApi& a) { a.CM_Get_Device_Interface_ListA = nullptr; },
            WinUsbOpenFailure::kUnavailable,
            0,
            {}}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// The refusal must come before any platform call; otherwise a second lookup could disturb the
// handles in use. Only the recorded failure changes.
TEST_F(WinUsbBackendTest, SecondOpenIsFalseAndLeavesTheConnectionAlone) {
    OpenWriter();
    EXPECT_FALSE(backend.Open());
    EXPECT_EQ(backend.LastOpenFailure(), WinUsbOpenFailure::kAlreadyOpen);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(backend.IsOpen());
    EXPECT_EQ(backend.Write(request), 40);
}

// Transfers are stopped on both pipes before anything is released. The events go last, because a
// transfer may refer to its event until the handles beneath it are gone.
TEST_F(WinUsbBackendTest, CloseAbortsAndFlushesBothPipesThenReleasesEverything) {
    OpenWriter();
    backend.Close();
    EXPECT_FALSE(backend.IsOpen());
    const Calls expected{"WinUsb_AbortPipe(winusb, 0x02)",
                         "WinUsb_AbortPipe(winusb, 0x81)",
                         "WinUsb_FlushPipe(winusb, 0x02)",
                         "WinUsb_FlushPipe(winusb, 0x81)",
                         kFreeUsb,
                         kCloseFile,
                         "CloseHandle(event1)",
                         "CloseHandle(event2)"};
    EXPECT_EQ(fake.calls, expected);
    EXPECT_TRUE(fake.Outstanding().empty());

    // Closing again must not release the same handles twice.
    fake.calls.clear();
    backend.Close();
    EXPECT_TRUE(fake.calls.empty());
}

// No path is remembered from the previous connection, so a writer that comes back under another
// path is found.
TEST_F(WinUsbBackendTest, EveryOpenLooksTheWriterUpAgain) {
    OpenWriter();
    backend.Close();
    fake.interfaces = InterfaceList({kSecond});
    fake.calls.clear();
    ASSERT_TRUE(backend.Open());
    EXPECT_EQ(fake.calls, OpenCalls(fake.interfaces, kSecond));
}

// With more than one writer present the job chooses one; from then on only that one is
// opened, so a reconnect never lands on another writer.
TEST_F(WinUsbBackendTest, AChosenWriterIsTheOnlyOneOpened) {
    fake.interfaces = InterfaceList({kFirst, kSecond});
    EXPECT_EQ(backend.WriterLocations(), (std::vector<std::string>{kFirst, kSecond}));
    backend.ChooseLocation(kSecond);
    // WriterLocations has logged its own lookup, which would otherwise precede the calls of the
    // open.
    fake.calls.clear();
    ASSERT_TRUE(backend.Open());
    EXPECT_EQ(fake.calls, OpenCalls(fake.interfaces, kSecond));
    backend.Close();

    // The chosen one gone, the other is not taken in its place.
    fake.interfaces = InterfaceList({kFirst});
    fake.calls.clear();
    EXPECT_FALSE(backend.Open());
    EXPECT_EQ(backend.LastOpenFailure(), WinUsbOpenFailure::kNotFound);
    // The failure alone would not prove the rule; the log must also show that the other writer was
    // never even tried.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), CreateFile(kFirst)), 0);
    EXPECT_TRUE(fake.Outstanding().empty());

    // An empty choice goes back to taking the first writer listed, here kFirst.
    backend.ChooseLocation({});
    ASSERT_TRUE(backend.Open());
}

TEST_F(WinUsbBackendTest, DestructionClosesAnOpenWriter) {
    fake.interfaces = InterfaceList({kFirst});
    {
        // A second backend on the same table, with its own scope so that its destructor runs
        // before the checks. Closing event2 is the last step of a Close.
        WinUsbBackend other{api};
        ASSERT_TRUE(other.Open());
    }
    EXPECT_EQ(fake.calls.back(), "CloseHandle(event2)");
    EXPECT_TRUE(fake.Outstanding().empty());
}

// All of these are refused before a platform call is made; a small buffer in particular must never
// reach a read that asks for the full size.
TEST_F(WinUsbBackendTest, NothingStartsWithoutBytesWhileClosedOrIntoASmallBuffer) {
    EXPECT_EQ(backend.Write(request), kTransferFailed);
    EXPECT_EQ(backend.Read(reply), kTransferFailed);
    OpenWriter();
    EXPECT_EQ(backend.Write({}), kTransferFailed);
    // 65567 bytes, one short of the request.
    Bytes small(kReadRequestSize - 1);
    EXPECT_EQ(backend.Read(small), kTransferFailed);
    EXPECT_TRUE(fake.calls.empty());
}

// One transfer: the script for the fake, the result expected and the complete log. Empty scripts
// mean the fake's defaults: under way at start, signalled, all bytes written or 32 read.
struct TransferCase {
    const char* name;
    std::vector<FakeWinUsb::Start> starts;
    std::vector<FakeWinUsb::Completion> completions;
    // Used by reads only; a write has no separate wait on its event.
    std::vector<DWORD> waits;
    int result;
    Calls calls;
};

void PrintTo(const TransferCase& c, std::ostream* out) {
    *out << c.name;
}

class TransferTest : public WinUsbBackendTest, public ::testing::WithParamInterface<TransferCase> {
protected:
    // Call it after OpenWriter. The starts go to both directions because the case does not say
    // which it is for; the test then uses just one of them.
    void Script() {
        const TransferCase& c = GetParam();
        fake.writeStarts.assign(c.starts.begin(), c.starts.end());
        fake.readStarts.assign(c.starts.begin(), c.starts.end());
        fake.completions.assign(c.completions.begin(), c.completions.end());
        fake.waits.assign(c.waits.begin(), c.waits.end());
    }
    void CheckEnded() {
        EXPECT_EQ(fake.calls, GetParam().calls);
        // The fake keeps a transfer here until its end is collected. One left over would mean the
        // backend returned while the kernel could still use the buffer and the record.
        EXPECT_TRUE(fake.underWay.empty()) << "a transfer is still under way";
        // A leftover entry means the backend skipped a step the case was written for, even if the
        // result happens to match.
        EXPECT_TRUE(fake.completions.empty() && fake.waits.empty()) << "script not used up";
    }
};

// Generic, so that the write and the read suite can share it.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// A start that returns TRUE. The end is still collected to get the byte count, but a read skips
// the wait for the reply.
constexpr FakeWinUsb::Start kAtOnce{TRUE, ERROR_SUCCESS};

class WriteTest : public TransferTest {};

TEST_P(WriteTest, ResultAndCalls) {
    OpenWriter();
    Script();
    EXPECT_EQ(backend.Write(request), GetParam().result);
    // The caller's own bytes are handed over, without a copy in between.
    EXPECT_EQ(fake.lastWriteData, request.data());
    CheckEnded();
}

// A write is all or nothing: 40 of 40 gives 40, and 0 gives 0, but 39 or 41 is a failure. When the
// start itself fails, nothing is under way, so nothing is collected. Of those errors only
// ERROR_SEM_TIMEOUT has its own result, which the retry in the transport depends on.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTest,
    ::testing::Values(
        TransferCase{"AllBytesWentOut", {}, {}, {}, 40, {kWrite40, kWriteEnd}},
        TransferCase{"NoBytesWentOut", {}, {{TRUE, 0}}, {}, 0, {kWrite40, kWriteEnd}},
        TransferCase{
            "SomeBytesWentOut", {}, {{TRUE, 39}}, {}, kTransferFailed, {kWrite40, kWriteEnd}},
        TransferCase{"MoreThanAsked", {}, {{TRUE, 41}}, {}, kTransferFailed, {kWrite40, kWriteEnd}},
        TransferCase{
            "TransferFailedUnderWay", {}, {{FALSE, 0}}, {}, kTransferFailed, {kWrite40, kWriteEnd}},
        TransferCase{"CompletedAtOnceCountsItsBytes", {kAtOnce}, {}, {}, 40, {kWrite40, kWriteEnd}},
        TransferCase{"SemaphoreTimeoutAtStart",
                     {{FALSE, ERROR_SEM_TIMEOUT}},
                     {},
                     {},
                     kTransferTimeoutAtStart,
                     {kWrite40}},
        TransferCase{"InvalidHandleAtStart",
                     {{FALSE, ERROR_INVALID_HANDLE}},
                     {},
                     {},
                     kTransferFailed,
                     {kWrite40}},
        TransferCase{"OtherErrorAtStart",
                     {{FALSE, ERROR_GEN_FAILURE}},
                     {},
                     {},
                     kTransferFailed,
                     {kWrite40}}),
    CaseName);

class ReadTest : public TransferTest {};

TEST_P(ReadTest, ResultAndCalls) {
    OpenWriter();
    Script();
    EXPECT_EQ(backend.Read(reply), GetParam().result);
    // The reply lands directly in the caller's buffer.
    EXPECT_EQ(fake.lastReadBuffer, reply.data());
    CheckEnded();
}

constexpr DWORD kRequestSize = static_cast<DWORD>(kReadRequestSize);

// Unlike a write, a read may bring fewer bytes than asked for: 0, 32 and 65568 are all results,
// and only 65569 is refused as more than the buffer holds. A wait that fails is treated like one
// that runs out, with abort and collection, because the transfer is still under way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTest,
    ::testing::Values(
        TransferCase{"Reply", {}, {}, {}, 32, {kRead, kReplyWait, kReadEnd}},
        TransferCase{
            "LargestReply", {}, {{TRUE, kRequestSize}}, {}, 65568, {kRead, kReplyWait, kReadEnd}},
        TransferCase{"EmptyTransfer", {}, {{TRUE, 0}}, {}, 0, {kRead, kReplyWait, kReadEnd}},
        TransferCase{"MoreThanAsked",
                     {},
                     {{TRUE, kRequestSize + 1}},
                     {},
                     kTransferFailed,
                     {kRead, kReplyWait, kReadEnd}},
        TransferCase{"TransferFailedUnderWay",
                     {},
                     {{FALSE, 0}},
                     {},
                     kTransferFailed,
                     {kRead, kReplyWait, kReadEnd}},
        TransferCase{"CompletedAtOnceCountsItsBytes", {kAtOnce}, {}, {}, 32, {kRead, kReadEnd}},
        TransferCase{"SemaphoreTimeoutAtStart",
                     {{FALSE, ERROR_SEM_TIMEOUT}},
                     {},
                     {},
                     kTransferTimeoutAtStart,
                     {kRead}},
        TransferCase{"InvalidHandleAtStart",
                     {{FALSE, ERROR_INVALID_HANDLE}},
                     {},
                     {},
                     kTransferFailed,
                     {kRead}},
        TransferCase{
            "OtherErrorAtStart", {{FALSE, ERROR_GEN_FAILURE}}, {}, {}, kTransferFailed, {kRead}},
        // The reply wait runs out: the transfer is aborted and its end collected before Read
        // gives up, whatever that end says.
        TransferCase{"NoReplyWithin30Seconds",
                     {},
                     {{FALSE, 0}},
                     {WAIT_TIMEOUT},
                     kTransferFailed,
                     {kRead, kReplyWait, kAbortIn, kReadEnd}},
        TransferCase{"ReplyJustAsTheWaitRanOut",
                     {},
                     {{TRUE, 32}},
                     {WAIT_TIMEOUT},
                     kTransferFailed,
                     {kRead, kReplyWait, kAbortIn, kReadEnd}},
        TransferCase{"WaitFailed",
                     {},
                     {},
                     {WAIT_FAILED},
                     kTransferFailed,
                     {kRead, kReplyWait, kAbortIn, kReadEnd}}),
    CaseName);

// Through a transport, as the link uses it.
class WinUsbTransportTest : public WinUsbBackendTest {
protected:
    // Built after the backend of the base fixture and destroyed before it, so the backend outlives
    // its user.
    UsbTransport transport{backend};
};

// In the first case the first write takes the scripted timeout and the second falls back to the
// default, giving 40 bytes after two writes. With two timeouts the second one is returned and no
// third write is made. Any other failure is returned after one write, since only a timeout at
// start is repeated.
TEST_F(WinUsbTransportTest, WriteRetryRepeatsOnlyATimeoutAtStartAndOnlyOnce) {
    struct Case {
        const char* name;
        std::vector<FakeWinUsb::Start> starts;
        int result;
        long writes;
    };
    const FakeWinUsb::Start timeout{FALSE, ERROR_SEM_TIMEOUT};
    const Case cases[] = {
        {"timeout, then out", {timeout}, 40, 2},
        {"timeout twice", {timeout, timeout}, kTransferTimeoutAtStart, 2},
        {"failure", {{FALSE, ERROR_GEN_FAILURE}}, kTransferFailed, 1},
        {"out", {}, 40, 1},
    };
    fake.interfaces = InterfaceList({kFirst});
    ASSERT_TRUE(transport.MyWinUsb_Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One connection serves all cases, so the writes of the case before must not be counted.
        fake.calls.clear();
        fake.writeStarts.assign(c.starts.begin(), c.starts.end());
        EXPECT_EQ(transport.MyWinUsb_WriteRetry(request.data(), 40), c.result);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), kWrite40), c.writes);
    }

    // Without the retry a timeout at start is the result at once.
    fake.calls.clear();
    fake.writeStarts.assign({timeout});
    EXPECT_EQ(transport.MyWinUsb_Write(request.data(), 40), kTransferTimeoutAtStart);
    EXPECT_EQ(fake.calls, Calls{kWrite40});

    transport.MyWinUsb_Close();
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_TRUE(fake.Outstanding().empty());
}

// The fake starts with a list of just its closing zero, which is why the first open finds no
// writer.
TEST_F(WinUsbTransportTest, OpenFailsWithoutAWriterAndAgainWhileOpen) {
    EXPECT_FALSE(transport.MyWinUsb_Open());
    EXPECT_FALSE(transport.MyWinUsb_IsOpen());
    fake.interfaces = InterfaceList({kFirst});
    ASSERT_TRUE(transport.MyWinUsb_Open());
    fake.calls.clear();
    EXPECT_FALSE(transport.MyWinUsb_Open());
    EXPECT_TRUE(transport.MyWinUsb_IsOpen());
    EXPECT_TRUE(fake.calls.empty());
    // The transport is given no buffer size, so the caller must provide room for a full request.
    // The 32 bytes are the fake's default reply.
    EXPECT_EQ(transport.MyWinUsb_Read(reply.data()), 32);
}

// The link speaks its protocol over this backend as over any other.
TEST_F(WinUsbTransportTest, LinkIdentifiesTheWriterAndClosesTheConnection) {
    fake.interfaces = InterfaceList({kFirst});
    test::FakeClock clock;
    {
        CCorvaUsb link(transport, clock);
        ASSERT_EQ(link.Open(), 0);
        // Queued only after the open, which would otherwise read it as a stale reply and drop it.
        fake.replies.push_back(test::RawReply(1, {7, 0, 0, 0}));
        std::uint32_t type = 0;
        EXPECT_EQ(link.Identify(&type), 0);
        EXPECT_EQ(type, RefineIdentify(7, 0, 0, 0).type);
        EXPECT_EQ(link.Close(), 0);
    }
    // Exactly one request: neither opening nor closing the link sends one of its own.
    ASSERT_EQ(fake.written.size(), 1u);
    // "QV", sequence number 0, command 1, no data, five parameters of 0.
    Bytes identify(32, 0);
    identify[0] = 'Q';
    identify[1] = 'V';
    identify[6] = 1;
    EXPECT_EQ(fake.written[0], identify);
    // The total sleep the link asked of the clock over open, Identify and close.
    EXPECT_EQ(clock.Slept(), std::chrono::milliseconds(2000));
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_TRUE(fake.Outstanding().empty());
}

// A reply the writer still holds from before is dropped when the link opens, each such
// read waiting a short, bounded time; the next request then gets its own reply.
TEST_F(WinUsbTransportTest, StaleRepliesAreDroppedAtOpenWithABoundedWait) {
    fake.interfaces = InterfaceList({kFirst});
    fake.replies.push_back(test::RawReply(0x1009, {0, 0, 0, 0}));
    // The first read is signalled and brings the stale reply; the second runs out, which tells the
    // transport that nothing more is held.
    fake.waits.assign({WAIT_OBJECT_0, WAIT_TIMEOUT});
    ASSERT_TRUE(transport.MyWinUsb_Open());
    EXPECT_EQ(transport.MyWinUsb_StaleRepliesDropped(), 1);
    const auto boundedWaits = std::count_if(fake.calls.begin(), fake.calls.end(), [](const std::string& c) {
        // The comma and space make the whole last argument 100, so a wait of 2100 or 30000 ms does
        // not count.
        return c.starts_with("WaitForSingleObject(") && c.ends_with(", 100)");
    });
    // One wait for the dropped reply and one for the read that found nothing.
    EXPECT_EQ(boundedWaits, 2);
    EXPECT_TRUE(fake.replies.empty());
    transport.MyWinUsb_Close();
    EXPECT_TRUE(fake.Outstanding().empty());
}

// The order is kept and not sorted, which matters because an open without a choice takes the
// first. Listing opens no writer, so the log ends with the freed block.
TEST_F(WinUsbBackendTest, ListsEveryWriterInTheConfigurationManagersOrder) {
    fake.interfaces = InterfaceList({kSecond, kFirst});
    const WriterInterfaceList list = ListWriterInterfaces(api);
    EXPECT_TRUE(list.listed);
    EXPECT_EQ(list.paths, (std::vector<std::string>{kSecond, kFirst}));
    EXPECT_EQ(fake.calls, (Calls{kSizeQuery, Alloc(fake.interfaces.size()),
                                 Fetch(fake.interfaces.size()), kHeapFree}));
    EXPECT_TRUE(fake.Outstanding().empty());
}

TEST_F(WinUsbBackendTest, ListingReportsNoWriterAndFailures) {
    // Finding no writer counts as a successful listing with no paths; only a failed lookup clears
    // listed.
    EXPECT_TRUE(ListWriterInterfaces(api).listed);
    EXPECT_TRUE(ListWriterInterfaces(api).paths.empty());

    fake.sizeResult = CR_FAILURE;
    WriterInterfaceList list = ListWriterInterfaces(api);
    EXPECT_FALSE(list.listed);
    // CR_FAILURE is 19, so the mapped code is 0x1000 + 19 = 4115.
    EXPECT_EQ(list.error, 0x1000u + CR_FAILURE);

    // An absent function is noticed before the first call, so the error is the backend's own and
    // not a mapped one.
    api.CM_Get_Device_Interface_List_SizeA = nullptr;
    fake.calls.clear();
    list = ListWriterInterfaces(api);
    EXPECT_FALSE(list.listed);
    EXPECT_EQ(list.error, static_cast<unsigned long>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(fake.calls.empty());
}

// A list whose last path is not terminated within the size given is not read past its end.
TEST_F(WinUsbBackendTest, UnterminatedPathIsNotTaken) {
    // The zero is appended as a character, so it becomes part of the string. The size the fake
    // reports then ends right at the last character of the second path.
    fake.interfaces = kFirst + '\0' + kSecond; // no zero after the second path
    const WriterInterfaceList list = ListWriterInterfaces(api);
    EXPECT_EQ(list.paths, std::vector<std::string>{kFirst});
}

// The platform's own table: both libraries are found by name and their functions resolved.
// With no writer present the open fails cleanly (under Wine 8 the configuration manager does
// not list the writer's interface class at all, which fails the open the same way).
TEST(WinUsbSystemTest, OpenWithoutAWriterFailsCleanly) {
    EXPECT_TRUE(SystemWinUsbApi().HasDeviceList());
    EXPECT_TRUE(SystemWinUsbApi().HasWriterAccess());
    // Checked before the open, so that the test never takes hold of a real writer.
    if (!ListWriterInterfaces().paths.empty())
        GTEST_SKIP() << "a writer is connected";
    WinUsbBackend backend;
    EXPECT_FALSE(backend.Open());
    EXPECT_FALSE(backend.IsOpen());
    // Only the absence of kNone is checked, because the reason depends on whether the platform
    // reports an empty list or refuses the query.
    EXPECT_NE(backend.LastOpenFailure(), WinUsbOpenFailure::kNone);
    Bytes reply(kReadRequestSize);
    EXPECT_EQ(backend.Read(reply), kTransferFailed);
}

} // namespace
} // namespace glintwell
