/*
 * Runs the libusb backend against fake USB devices answered inside the process and checks two
 * sides: what the calls return, and which requests the device logged. A typical test adds devices
 * to the fixture's bus, opens the backend, sets how the device will behave, makes transfers and
 * compares the event log. The log is also what shows absence, for instance that a refused write
 * submitted nothing. Tables of cases drive the write outcomes, the device standings and the claim
 * errors. Two tests stack UsbTransport on the backend, and one of them puts the link on top of
 * that.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CCorvaUsb.h"
#include "FakeUsbDevice.h"
#include "LibusbBackend.h"
#include "UsbTransport.h"

namespace glintwell {
namespace {

using test::FakeInterface;
using test::FakeUsbBus;
using test::FakeUsbDevice;
using test::OutBehaviour;
using Bytes = std::vector<std::uint8_t>;

// Bounds for transfers that are expected to end: generous, so that a loaded machine does not
// turn an answered transfer into a timeout. Tests of transfers that never end use kShortWaits,
// so that such a transfer costs a fraction of a second.
constexpr LibusbTimeouts kTestTimeouts{std::chrono::milliseconds(2000),
                                       std::chrono::milliseconds(2000)};
constexpr LibusbTimeouts kShortWaits{std::chrono::milliseconds(150),
                                     std::chrono::milliseconds(150)};

// Time moves by SleepFor alone: two sleeps of 100 ms put Now() 200 ms further on, at no real cost.
// libusb's own timeouts do not run on this clock and still take real time.
class NoWaitClock final : public Clock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds duration) override { now_ += duration; }

private:
    TimePoint now_{};
};

// A recognisable pattern, not a valid protocol request: 1, 8, 15 and so on, wrapping at a byte, so
// index 36 gives 253 and index 37 gives 4. As 7 is odd, it repeats only after 256 bytes, which
// makes lost or shifted bytes show up in a comparison.
Bytes Request(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// googletest builds a new fixture for each test, so a test starts with an empty bus and a closed
// backend. The bus is declared before the backend and therefore outlives it: a backend still open
// at the end of a test is destroyed while its device exists.
class LibusbBackendTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running. Without the preload library, Open could
    // reach a real device on the machine.
    void SetUp() override {
        if (!test::UnderUmockdev())
            GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    }

    // Goes through the fixture's backend_; tests that build their own backend with short waits
    // have to call that one directly.
    int WriteRequest(std::size_t size = 32) { return backend_.Write(Request(size)); }
    // reply_ has exactly the smallest size that Read accepts. It is not cleared between reads, so
    // only as many bytes as the returned count belong to the latest reply.
    int ReadReply() { return backend_.Read(reply_); }

    FakeUsbBus bus_;
    LibusbBackend backend_{kTestTimeouts};
    Bytes reply_ = Bytes(kReadRequestSize);
};

// The keyboard takes interface 0, so "claim 1" shows that the number comes from the interface that
// matched and is not a fixed 0. Comparing the whole log also rules out a driver disconnect or a
// second claim.
TEST_F(LibusbBackendTest, ClaimsTheInterfaceWithTheWriterSignature) {
    const FakeInterface keyboard{0x03, {{0x83, 3}}};
    FakeUsbDevice& writer =
        bus_.AddDevice(1, 2, 0x1234, 0x5678, {keyboard, test::WriterInterface()});

    ASSERT_TRUE(backend_.Open());
    EXPECT_TRUE(backend_.IsOpen());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kNone);
    backend_.Close();
    EXPECT_FALSE(backend_.IsOpen());
    EXPECT_EQ(writer.Events(), (std::vector<std::string>{"claim 1", "release 1"}));
}

TEST_F(LibusbBackendTest, DevicesWithoutTheSignatureAreIgnored) {
    const std::vector<FakeInterface> lookalikes = {
        {0x08, {{0x02, 2}, {0x81, 2}}}, // right endpoints, not the vendor class
        {0xFF, {{0x01, 2}, {0x82, 2}}}, // other endpoint addresses
        {0xFF, {{0x02, 3}, {0x81, 3}}}, // interrupt, not bulk
        {0xFF, {{0x02, 2}}},            // no IN endpoint
    };
    // The lookalikes get addresses 2 to 5 and product ids 0 to 3. They stay on the bus for the
    // second half of the test, where the writer must be picked from among them.
    std::vector<FakeUsbDevice*> others;
    for (std::size_t i = 0; i < lookalikes.size(); ++i)
        others.push_back(&bus_.AddDevice(1, static_cast<std::uint8_t>(2 + i), 0x1234,
                                         static_cast<std::uint16_t>(i), {lookalikes[i]}));

    EXPECT_FALSE(backend_.Open());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kNotFound);
    EXPECT_TRUE(LibusbBackend::ListWriters().devices.empty());

    // Plugged in after the failed Open: the same backend must look at the bus again and not hold
    // on to its earlier result.
    FakeUsbDevice& writer = bus_.AddWriter(1, 9);
    ASSERT_TRUE(backend_.Open());
    backend_.Close();
    EXPECT_EQ(writer.CountEvents("claim"), 1);
    for (const FakeUsbDevice* other : others)
        EXPECT_TRUE(other->Events().empty()) << other->DevNode();
}

// usbAvailable tells an empty bus from a scan that could not run; here the scan worked and simply
// found nothing.
TEST_F(LibusbBackendTest, NoDeviceMeansNotFound) {
    EXPECT_FALSE(backend_.Open());
    EXPECT_FALSE(backend_.IsOpen());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kNotFound);
    const WriterScan scan = LibusbBackend::ListWriters();
    EXPECT_TRUE(scan.usbAvailable);
    EXPECT_TRUE(scan.devices.empty());
}

// The test does not assume which device libusb enumerates first. It takes the order from the
// listing and then requires Open to choose the same device, with no request logged on the other.
TEST_F(LibusbBackendTest, OfTwoWritersTheFirstEnumeratedIsTaken) {
    FakeUsbDevice& a = bus_.AddWriter(1, 3, 0x1d50, 0x0001);
    FakeUsbDevice& b = bus_.AddWriter(2, 7, 0x1d50, 0x0002);

    const WriterScan scan = LibusbBackend::ListWriters();
    ASSERT_EQ(scan.devices.size(), 2u);
    const WriterDevice& first = scan.devices[0];
    FakeUsbDevice& taken = first.bus == a.Bus() && first.address == a.Address() ? a : b;
    FakeUsbDevice& left = &taken == &a ? b : a;
    EXPECT_EQ(first.productId, &taken == &a ? 0x0001 : 0x0002);

    ASSERT_TRUE(backend_.Open());
    backend_.Close();
    EXPECT_EQ(taken.Events(), (std::vector<std::string>{"claim 0", "release 0"}));
    EXPECT_TRUE(left.Events().empty());
}

// The values all differ, so swapped fields would be noticed. The keyboard's interrupt endpoint has
// the address 0x81 too, which the writer uses for bulk IN, so an address alone must not count as a
// match; the writer is interface 1.
TEST_F(LibusbBackendTest, ListingTellsBusAddressIdsAndAccess) {
    bus_.AddDevice(3, 14, 0xabcd, 0x0042, {{0x03, {{0x81, 3}}}, test::WriterInterface()});

    const WriterScan scan = LibusbBackend::ListWriters();
    ASSERT_EQ(scan.devices.size(), 1u);
    const WriterDevice& d = scan.devices[0];
    EXPECT_EQ(d.bus, 3);
    EXPECT_EQ(d.address, 14);
    EXPECT_EQ(d.vendorId, 0xabcd);
    EXPECT_EQ(d.productId, 0x0042);
    EXPECT_EQ(d.interfaceNumber, 1);
    EXPECT_EQ(d.access, UsbOpenFailure::kNone);
}

// LastOpenFailure describes the latest attempt, not the connection: it says kAlreadyOpen while
// IsOpen stays true. The write and the claim and release counts show that the first connection was
// not reopened or dropped.
TEST_F(LibusbBackendTest, SecondOpenFailsAndLeavesTheConnectionAlone) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());

    EXPECT_FALSE(backend_.Open());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kAlreadyOpen);
    EXPECT_TRUE(backend_.IsOpen());
    EXPECT_EQ(WriteRequest(32), 32);
    EXPECT_EQ(writer.CountEvents("claim"), 1);
    EXPECT_EQ(writer.CountEvents("release"), 0);
}

// An empty write must fail before anything is submitted. A result of 0 has another meaning: a
// transfer ran and the device took nothing of it.
TEST_F(LibusbBackendTest, ZeroLengthWriteFailsWithoutATransfer) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());

    EXPECT_EQ(backend_.Write({}), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("submit"), 0);
}

// Covers both closed states, before the first Open and after a Close. The device is on the bus
// throughout, so the failures come from the backend being closed and not from a missing device.
TEST_F(LibusbBackendTest, ReadAndWriteWhileClosedFail) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    EXPECT_EQ(WriteRequest(), kTransferFailed);
    EXPECT_EQ(ReadReply(), kTransferFailed);

    ASSERT_TRUE(backend_.Open());
    backend_.Close();
    EXPECT_EQ(WriteRequest(), kTransferFailed);
    EXPECT_EQ(ReadReply(), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("submit"), 0);
}

// One release in the log proves that the second Close did not give up the interface twice. The
// same backend object must then be able to open and write again.
TEST_F(LibusbBackendTest, SecondCloseDoesNothingAndTheWriterOpensAgain) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());
    backend_.Close();
    backend_.Close();
    EXPECT_EQ(writer.CountEvents("release"), 1);

    ASSERT_TRUE(backend_.Open());
    EXPECT_EQ(WriteRequest(), 32);
}

// One way for the device to treat a 100-byte write, and the value Write must return for it.
struct WriteCase {
    const char* name;
    OutBehaviour behaviour;
    int expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriteCase. Without it a failure message would show the struct as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class LibusbBackendWriteTest : public LibusbBackendTest,
                               public ::testing::WithParamInterface<WriteCase> {};

// Whatever the outcome, the device must see one submission with the full 100 bytes: the backend
// does not repeat a write that was taken in part or not at all.
TEST_P(LibusbBackendWriteTest, ResultFollowsTheBytesThatWentOut) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());
    writer.SetOutBehaviour(GetParam().behaviour);

    EXPECT_EQ(WriteRequest(100), GetParam().expected);
    EXPECT_EQ(writer.OutTransfers(), std::vector<Bytes>{Request(100)});
    EXPECT_EQ(writer.CountEvents("submit 02 100"), 1);
}

// Nothing taken gives 0, but a part taken gives kTransferFailed and not the partial count, so a
// caller can tell the two apart. The names become part of the test names and must be alphanumeric.
INSTANTIATE_TEST_SUITE_P(Outcomes, LibusbBackendWriteTest,
                         ::testing::Values(WriteCase{"All", OutBehaviour::kTakeAll, 100},
                                           WriteCase{"None", OutBehaviour::kTakeNone, 0},
                                           WriteCase{"Half", OutBehaviour::kTakeHalf,
                                                     kTransferFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Queues a short, an empty and a full-sized reply. An empty one is a success with 0 bytes, not a
// failure. The three submissions of 65568 bytes show that a read goes to the kernel as a single
// request of kReadRequestSize, whatever length comes back.
TEST_F(LibusbBackendTest, ReadAsksForAWholeReplyAndReturnsWhatArrived) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());
    const Bytes answer = Request(40);
    writer.QueueReply(answer);
    writer.QueueReply({});
    writer.QueueReply(Request(kReadRequestSize));

    ASSERT_EQ(ReadReply(), 40);
    EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + 40), answer);
    EXPECT_EQ(ReadReply(), 0);
    EXPECT_EQ(ReadReply(), static_cast<int>(kReadRequestSize));
    EXPECT_EQ(reply_, Request(kReadRequestSize));
    EXPECT_EQ(writer.CountEvents("submit 81 65568"), 3);
}

// With 512 bytes too many the transfer ends in an overflow, logged as a negative errno. Read must
// then fail and not pass off the part that fitted as a reply.
TEST_F(LibusbBackendTest, ReplyLongerThanAWholePacketFails) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());
    writer.QueueReply(Request(kReadRequestSize + 512));

    EXPECT_EQ(ReadReply(), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("reap 81 status=" + std::to_string(-EOVERFLOW)), 1);
}

// One byte too small is enough for a refusal, and it comes before any submission, so no reply is
// consumed or cut short.
TEST_F(LibusbBackendTest, ReadIntoASmallerBufferIsRefused) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());
    Bytes small(kReadRequestSize - 1);

    EXPECT_EQ(backend_.Read(small), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("submit"), 0);
}

// When the bound passes, the pending request is discarded and Read fails. The second read on the
// same open backend shows that the timeout left no old request behind to swallow the next reply.
TEST_F(LibusbBackendTest, ReadWithoutAnAnswerEndsAtItsBound) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    LibusbBackend backend(kShortWaits);
    ASSERT_TRUE(backend.Open());

    EXPECT_EQ(backend.Read(reply_), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("submit 81"), 1);
    EXPECT_EQ(writer.CountEvents("discard 81"), 1);

    writer.QueueReply(Request(32)); // the writer answers the next request again
    EXPECT_EQ(backend.Read(reply_), 32);
}

// Clearing the halt makes the endpoint usable again but does not rescue the transfer that hit it,
// which still fails. The final count of 2 shows that the later, successful transfers cleared
// nothing more.
TEST_F(LibusbBackendTest, StalledEndpointIsClearedAndThatTransferFails) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    ASSERT_TRUE(backend_.Open());

    writer.SetOutBehaviour(OutBehaviour::kStall);
    EXPECT_EQ(WriteRequest(), kTransferFailed);
    writer.StallNextIn();
    EXPECT_EQ(ReadReply(), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("clear_halt 02"), 1);
    EXPECT_EQ(writer.CountEvents("clear_halt 81"), 1);

    writer.SetOutBehaviour(OutBehaviour::kTakeAll);
    writer.QueueReply(Request(32));
    EXPECT_EQ(WriteRequest(), 32);
    EXPECT_EQ(ReadReply(), 32);
    EXPECT_EQ(writer.CountEvents("clear_halt"), 2);
}

// Goes through UsbTransport because the retry is decided there. A timed-out write may already have
// reached the device in part, so it must end after one submit and one discard, without another
// attempt.
TEST_F(LibusbBackendTest, OutTransferThatTimesOutFailsAndIsNotRepeated) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    LibusbBackend backend(kShortWaits);
    UsbTransport transport(backend);
    ASSERT_TRUE(transport.MyWinUsb_Open());
    writer.SetOutBehaviour(OutBehaviour::kNeverComplete);

    const Bytes request = Request(32);
    EXPECT_EQ(transport.MyWinUsb_WriteRetry(request.data(), 32), kTransferFailed);
    EXPECT_EQ(writer.CountEvents("submit 02"), 1);
    EXPECT_EQ(writer.CountEvents("discard 02"), 1);
    transport.MyWinUsb_Close();
}

// A USB-serial adapter of the common kind: one vendor-specific interface with exactly the
// writer's two bulk endpoints, held by its kernel driver.
FakeUsbDevice& AddSerialAdapter(FakeUsbBus& bus, std::uint8_t address) {
    FakeUsbDevice& adapter = bus.AddDevice(1, address, 0x0403, 0x6001, {test::WriterInterface()});
    // Binds the driver in sysfs as well as in usbfs, so the listing can already report it.
    // BindKernelDriver, used further down, changes only the answer of usbfs.
    bus.BindDriver(adapter, 0, "ftdi_sio");
    return adapter;
}

// A bound driver outweighs the udev name. The adapter still appears in the listing, with its
// driver, but Open does not count it as a candidate and so reports kNotFound rather than kBusy.
TEST_F(LibusbBackendTest, AnInterfaceAKernelDriverHoldsIsNeverTaken) {
    FakeUsbDevice& adapter = AddSerialAdapter(bus_, 2);
    bus_.NameWriter(adapter); // not even when named the writer

    EXPECT_FALSE(backend_.Open());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kNotFound);
    const WriterScan scan = LibusbBackend::ListWriters();
    ASSERT_EQ(scan.devices.size(), 1u);
    EXPECT_EQ(scan.devices[0].standing, DeviceStanding::kHeldByDriver);
    EXPECT_EQ(scan.devices[0].driver, "ftdi_sio");

    // With a writer on the bus as well, the writer is taken and the adapter left alone.
    FakeUsbDevice& writer = bus_.AddWriter(1, 9);
    ASSERT_TRUE(backend_.Open());
    EXPECT_EQ(WriteRequest(), 32);
    backend_.Close();
    EXPECT_EQ(writer.CountEvents("claim"), 1);
    EXPECT_TRUE(adapter.Events().empty()); // no request of any kind, its driver kept
}

// Here the listing still takes the device for a writer, so the refusal comes during Open and reads
// kBusy. The empty log shows that the interface was not claimed and the driver not disconnected.
TEST_F(LibusbBackendTest, ADriverBoundAfterTheListingKeepsItsInterface) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    writer.BindKernelDriver("vendordrv"); // usbfs says so, sysfs did not yet

    EXPECT_FALSE(backend_.Open());
    EXPECT_EQ(backend_.LastOpenFailure(), UsbOpenFailure::kBusy);
    EXPECT_TRUE(writer.Events().empty());
}

// A device layout, whether udev names it the writer, and the standing the listing must give it.
struct StandingCase {
    const char* name;
    std::vector<FakeInterface> interfaces;
    bool named;
    DeviceStanding standing;
};

void PrintTo(const StandingCase& c, std::ostream* os) {
    *os << c.name;
}

class LibusbBackendStandingTest : public LibusbBackendTest,
                                  public ::testing::WithParamInterface<StandingCase> {};

// The expected result of Open is derived from the standing, so listing and opening have to agree
// on the same device. Close is called even where Open failed and must then do nothing.
TEST_P(LibusbBackendStandingTest, OnlyAWriterIsOpened) {
    const StandingCase& c = GetParam();
    FakeUsbDevice& device = bus_.AddDevice(1, 2, 0x1234, 0x5678, c.interfaces);
    if (c.named)
        bus_.NameWriter(device);

    const WriterScan scan = LibusbBackend::ListWriters();
    ASSERT_EQ(scan.devices.size(), 1u);
    EXPECT_EQ(scan.devices[0].standing, c.standing);
    const bool writer = IsWriterStanding(c.standing);
    EXPECT_EQ(backend_.Open(), writer);
    backend_.Close();
    EXPECT_EQ(device.CountEvents("claim"), writer ? 1 : 0);
    // An opened device logs its claim and release, so an empty log can be demanded only of the
    // ones left alone.
    if (!writer) {
        EXPECT_TRUE(device.Events().empty());
    }
}

const FakeInterface kHid{0x03, {{0x83, 3}}};
// Holds the writer's bulk pair plus one interrupt endpoint, so the signature is present but not
// exact.
const FakeInterface kWriterAndInterrupt{0xFF, {{0x02, 2}, {0x81, 2}, {0x83, 3}}};
// Does not match the writer's endpoints itself; next to a matching interface it makes the device
// one with two vendor-specific interfaces.
const FakeInterface kSecondChannel{0xFF, {{0x04, 2}, {0x83, 2}}};

// The last four cases are two layouts, each tried without and with the udev name: the name alone
// moves the standing from kLeftAlone to kNamedWriter. A keyboard beside the writer interface does
// not matter, as it is not vendor-specific.
INSTANTIATE_TEST_SUITE_P(
    Devices, LibusbBackendStandingTest,
    ::testing::Values(
        StandingCase{"Writer", {test::WriterInterface()}, false, DeviceStanding::kWriter},
        StandingCase{"WriterWithAKeyboard", {kHid, test::WriterInterface()}, false,
                     DeviceStanding::kWriter},
        StandingCase{"ExtraEndpoint", {kWriterAndInterrupt}, false, DeviceStanding::kLeftAlone},
        StandingCase{"SecondVendorInterface", {test::WriterInterface(), kSecondChannel}, false,
                     DeviceStanding::kLeftAlone},
        StandingCase{"ExtraEndpointNamed", {kWriterAndInterrupt}, true,
                     DeviceStanding::kNamedWriter},
        StandingCase{"SecondVendorInterfaceNamed", {test::WriterInterface(), kSecondChannel}, true,
                     DeviceStanding::kNamedWriter}),
    [](const auto& info) { return std::string(info.param.name); });

// An errno for the claim to fail with, and the reason Open must report for it.
struct ClaimCase {
    const char* name;
    int error;
    UsbOpenFailure failure;
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class LibusbBackendClaimTest : public LibusbBackendTest,
                               public ::testing::WithParamInterface<ClaimCase> {};

// After a refused claim the log holds that claim alone: no retry, and no release of an interface
// that was not obtained. An error of 0 lifts the refusal, and the same backend must then open and
// write normally.
TEST_P(LibusbBackendClaimTest, RefusedClaimReleasesEverythingAtOnce) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    writer.FailClaim(GetParam().error);

    EXPECT_FALSE(backend_.Open());
    EXPECT_FALSE(backend_.IsOpen());
    EXPECT_EQ(backend_.LastOpenFailure(), GetParam().failure);
    EXPECT_EQ(writer.Events(), (std::vector<std::string>{"claim 0"}));
    EXPECT_EQ(WriteRequest(), kTransferFailed);

    writer.FailClaim(0);
    ASSERT_TRUE(backend_.Open());
    EXPECT_EQ(WriteRequest(), 32);
}

// ENODEV means that the device vanished between enumeration and claim, so it is reported like a
// device that was not there. EINVAL stands for errors without a reason of their own.
INSTANTIATE_TEST_SUITE_P(Errors, LibusbBackendClaimTest,
                         ::testing::Values(ClaimCase{"Busy", EBUSY, UsbOpenFailure::kBusy},
                                           ClaimCase{"Gone", ENODEV, UsbOpenFailure::kNotFound},
                                           ClaimCase{"Other", EINVAL, UsbOpenFailure::kOther}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibusbBackendTest, IdentifyExchangeThroughTheLink) {
    FakeUsbDevice& writer = bus_.AddWriter(1, 2);
    UsbTransport transport(backend_);
    // Identify reply: code 1, no data, type 16, variant 7, flag 1, extra 0x11223344.
    Bytes reply(32, 0);
    reply[0] = 'Q';
    reply[1] = 'V';
    reply[6] = 1;
    reply[12] = 16;
    reply[16] = 7;
    reply[20] = 1;
    // Multi-byte fields are little-endian: 44 33 22 11 at offsets 24 to 27 must come out as
    // 0x11223344.
    reply[24] = 0x44;
    reply[25] = 0x33;
    reply[26] = 0x22;
    reply[27] = 0x11;
    NoWaitClock clock;
    CCorvaUsb link(transport, clock);
    ASSERT_EQ(link.Open(), 0); // takes in what the writer held: nothing
    // Queued only after Open, whose initial read would otherwise take this reply and leave
    // Identify without one.
    writer.QueueReply(reply);
    std::uint32_t type = 0, variant = 0, flag = 0, extra = 0;
    ASSERT_EQ(link.Identify(&type, &variant, &flag, &extra), 0);
    // Closed before the log is compared, so that the release is part of the expected events.
    EXPECT_EQ(link.Close(), 0);

    // The request: magic, sequence 0, code 1, no data, every parameter 0.
    Bytes request(32, 0);
    request[0] = 'Q';
    request[1] = 'V';
    request[6] = 1;
    EXPECT_EQ(writer.OutTransfers(), std::vector<Bytes>{request});
    EXPECT_EQ(type, 16u);
    EXPECT_EQ(variant, 7u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(extra, 0x11223344u);
    // One completed exchange moves the number from 0, which the request carried, to 1.
    EXPECT_EQ(link.SequenceNumber(), 1u);
    // The first read is the one made by Open: nothing arrives, so it is discarded and reaped with
    // status -2, which is -ENOENT, the kernel's status for a cancelled request. It is finished
    // before the 32-byte request goes out, and the reply is read by a new submission.
    EXPECT_EQ(writer.Events(),
              (std::vector<std::string>{"claim 0", "submit 81 65568", "discard 81",
                                        "reap 81 status=-2 actual=0", "submit 02 32",
                                        "reap 02 status=0 actual=32", "submit 81 65568",
                                        "reap 81 status=0 actual=32", "release 0"}));
}

} // namespace
} // namespace glintwell
