/*
 * Checks how the transport turns a backend's transfer results into its own, and when it refuses to
 * call the backend at all. The tests queue results in a ScriptedBackend, call the transport, and
 * then compare both the returned value and the backend's call counters. Opening first drains old
 * replies through short reads; after that, writes and reads go through until a read fails, which
 * blocks both until the transport is closed and opened again. One transport at a time may be open
 * in the process, so the tests also depend on a transport closing its connection when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "UsbTransport.h"

namespace glintwell {
namespace {

// A backend that answers from a script and counts what the transport asked of it.
class ScriptedBackend final : public UsbBackend {
public:
    bool openResult = true;
    std::deque<int> writeResults; // empty: every write goes out whole
    std::deque<int> readResults;  // empty: every read brings 32 bytes
    std::deque<int> heldResults;  // short reads; empty: nothing comes
    int opens = 0, closes = 0, writes = 0, reads = 0, shortReads = 0;
    std::chrono::milliseconds shortLimit{0};

    bool Open() override {
        // Counted before the result is known, so a failed open counts too.
        ++opens;
        return openResult;
    }
    void Close() override { ++closes; }
    int Write(std::span<const std::uint8_t> bytes) override {
        ++writes;
        return Next(writeResults, static_cast<int>(bytes.size()));
    }
    int Read(std::span<std::uint8_t> buffer) override {
        ++reads;
        // Checked inside the backend, so that every test that reads also proves that the transport
        // offers a buffer of at least the request size.
        EXPECT_GE(buffer.size(), kReadRequestSize);
        return Next(readResults, 32);
    }
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override {
        ++shortReads;
        shortLimit = limit;
        EXPECT_GE(buffer.size(), kReadRequestSize);
        // With no script the first short read fails, which ends the draining. An ordinary open
        // therefore costs one short read and drops nothing.
        return Next(heldResults, kTransferFailed);
    }

private:
    // Takes the next scripted result, each one once, and falls back to the default when the script
    // has run out. A script of one timeout thus gives the timeout first and a full write on the
    // retry.
    static int Next(std::deque<int>& script, int otherwise) {
        if (script.empty())
            return otherwise;
        const int r = script.front();
        script.pop_front();
        return r;
    }
};

// The backend is declared before the transport, so it is still there when the transport is
// destroyed and closes its connection.
class UsbTransportTest : public ::testing::Test {
protected:
    ScriptedBackend backend;
    UsbTransport transport{backend};
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(40, 0x11);
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kReadRequestSize);
};

TEST_F(UsbTransportTest, NoWriterLeavesTheTransportClosed) {
    backend.openResult = false;
    EXPECT_FALSE(transport.MyWinUsb_Open());
    EXPECT_FALSE(transport.MyWinUsb_IsOpen());
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 40), kTransferFailed);
    // The failure comes from the transport itself; the backend is not asked.
    EXPECT_EQ(backend.writes, 0);
}

TEST_F(UsbTransportTest, SecondOpenIsFalseAndLeavesTheConnectionInUse) {
    ASSERT_TRUE(transport.MyWinUsb_Open());
    EXPECT_FALSE(transport.MyWinUsb_Open());
    // The second call is refused before it reaches the backend, so the connection in use is
    // neither opened again nor closed.
    EXPECT_EQ(backend.opens, 1);
    EXPECT_EQ(backend.closes, 0);
    EXPECT_TRUE(transport.MyWinUsb_IsOpen());
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 40), 40);
}

// Covers both closed states: before the first open and after a close.
TEST_F(UsbTransportTest, NothingMovesWhileClosed) {
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 40), kTransferFailed);
    EXPECT_EQ(transport.MyWinUsb_WriteRetry(bytes.data(), 40), kTransferFailed);
    EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), kTransferFailed);
    ASSERT_TRUE(transport.MyWinUsb_Open());
    transport.MyWinUsb_Close();
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 40), kTransferFailed);
    EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), kTransferFailed);
    EXPECT_EQ(backend.writes, 0);
    EXPECT_EQ(backend.reads, 0);
}

// Zero bytes give kTransferFailed, unlike a transfer that was started and took no bytes, which
// gives 0.
TEST_F(UsbTransportTest, ZeroLengthWriteStartsNoTransfer) {
    ASSERT_TRUE(transport.MyWinUsb_Open());
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 0), kTransferFailed);
    EXPECT_EQ(transport.MyWinUsb_WriteRetry(bytes.data(), 0), kTransferFailed);
    EXPECT_EQ(backend.writes, 0);
}

TEST_F(UsbTransportTest, SecondCloseDoesNothing) {
    ASSERT_TRUE(transport.MyWinUsb_Open());
    transport.MyWinUsb_Close();
    transport.MyWinUsb_Close();
    EXPECT_EQ(backend.closes, 1);
    EXPECT_FALSE(transport.MyWinUsb_IsOpen());
    EXPECT_TRUE(transport.MyWinUsb_Open()); // and it opens again afterwards
}

// The script holds the backend's results for one call, and transfers is how many backend writes
// that call may make. A script shorter than that is completed by the default, a whole write.
struct WriteCase {
    const char* what;
    std::vector<int> script;
    bool retry;
    int result;
    int transfers;
};

TEST_F(UsbTransportTest, WriteResults) {
    // Each call asks for 40 bytes. The results 40, 0 and kTransferTimeoutAtStart are passed on;
    // 39, 41 and -7 all become kTransferFailed. The retry repeats a write once and only after a
    // timeout at the start, when nothing has been sent that could arrive twice.
    const WriteCase kCases[] = {
        {"all bytes", {}, false, 40, 1},
        {"no bytes", {0}, false, 0, 1},
        {"some bytes", {39}, false, kTransferFailed, 1},
        {"more than asked", {41}, false, kTransferFailed, 1},
        {"failure", {kTransferFailed}, false, kTransferFailed, 1},
        {"odd failure code", {-7}, false, kTransferFailed, 1},
        {"timeout at start", {kTransferTimeoutAtStart}, false, kTransferTimeoutAtStart, 1},
        {"retried timeout", {kTransferTimeoutAtStart}, true, 40, 2},
        {"timeout twice",
         {kTransferTimeoutAtStart, kTransferTimeoutAtStart},
         true,
         kTransferTimeoutAtStart,
         2},
        {"timeout then failure",
         {kTransferTimeoutAtStart, kTransferFailed},
         true,
         kTransferFailed,
         2},
        // A transfer that times out under way is a failure and is not repeated.
        {"timeout under way", {kTransferFailed}, true, kTransferFailed, 1},
    };
    // One open serves all the cases: unlike a failed read, a failed write does not block the
    // transfers after it.
    ASSERT_TRUE(transport.MyWinUsb_Open());
    for (const WriteCase& c : kCases) {
        backend.writes = 0;
        backend.writeResults.assign(c.script.begin(), c.script.end());
        const int result = c.retry ? transport.MyWinUsb_WriteRetry(bytes.data(), 40)
                                   : transport.MyWinUsb_Write(bytes.data(), 40);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(backend.writes, c.transfers) << c.what;
    }
}

TEST_F(UsbTransportTest, ReadResults) {
    // Counts from 0 up to the request size pass unchanged, and so do the two named failure codes.
    // Another negative value, such as -3, and a count above the buffer size become
    // kTransferFailed.
    const std::pair<int, int> kCases[] = {
        {32, 32},
        {static_cast<int>(kReadRequestSize), static_cast<int>(kReadRequestSize)},
        {0, 0},
        {kTransferFailed, kTransferFailed},
        {kTransferTimeoutAtStart, kTransferTimeoutAtStart},
        {-3, kTransferFailed},
        {static_cast<int>(kReadRequestSize) + 1, kTransferFailed}, // more than the buffer holds
    };
    for (const auto& [script, result] : kCases) {
        // Opened anew for each case, because a negative result leaves the transport out of step
        // and the next read would not reach the backend.
        ASSERT_TRUE(transport.MyWinUsb_Open());
        backend.readResults = {script};
        EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), result) << script;
        // A reply that did not come may still come: nothing moves until the next open.
        EXPECT_EQ(transport.MyWinUsb_IsOutOfStep(), result < 0) << script;
        transport.MyWinUsb_Close();
    }
}

TEST_F(UsbTransportTest, OpenDropsTheRepliesTheWriterStillHolds) {
    struct Case {
        const char* what;
        std::deque<int> held;
        int shortReads;
        int dropped;
    };
    // In the second row three replies are dropped, the empty one included, and a fourth short read
    // finds nothing and ends it. In the third row the timeout ends the draining after one reply,
    // so the 32 behind it is not read. The last row needs kMaxStaleReplies to be no more than its
    // 40 replies, so that the cap ends the draining and not the end of the script.
    const Case kCases[] = {
        {"nothing held", {}, 1, 0},
        {"two replies and an empty transfer", {40, 0, 32}, 4, 3},
        {"a failed short read ends it", {40, kTransferTimeoutAtStart, 32}, 2, 1},
        {"a writer that keeps sending", std::deque<int>(40, 32), kMaxStaleReplies,
         kMaxStaleReplies},
    };
    for (const Case& c : kCases) {
        // Assigned whole, so that results a former case left unread do not reach this one.
        backend.heldResults = c.held;
        backend.shortReads = 0;
        ASSERT_TRUE(transport.MyWinUsb_Open()) << c.what;
        EXPECT_EQ(backend.shortReads, c.shortReads) << c.what;
        EXPECT_EQ(backend.shortLimit, kStaleReplyWait) << c.what;
        // The count belongs to the latest open and does not add up: it is 1 in the third case,
        // after 3 in the second.
        EXPECT_EQ(transport.MyWinUsb_StaleRepliesDropped(), c.dropped) << c.what;
        EXPECT_EQ(backend.reads, 0) << c.what;
        transport.MyWinUsb_Close();
    }
}

TEST_F(UsbTransportTest, AfterAFailedReadNothingMovesUntilTheNextOpen) {
    ASSERT_TRUE(transport.MyWinUsb_Open());
    backend.readResults = {kTransferFailed};
    EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), kTransferFailed);
    EXPECT_TRUE(transport.MyWinUsb_IsOutOfStep());
    // Out of step is a state of its own: the connection is still open and has to be closed before
    // a new open can succeed.
    EXPECT_TRUE(transport.MyWinUsb_IsOpen());

    EXPECT_EQ(transport.MyWinUsb_WriteRetry(bytes.data(), 40), kTransferFailed);
    EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), kTransferFailed);
    EXPECT_EQ(backend.writes, 0);
    // Still 1, from the read that failed; the second read was refused without a transfer.
    EXPECT_EQ(backend.reads, 1);

    transport.MyWinUsb_Close();
    EXPECT_FALSE(transport.MyWinUsb_IsOutOfStep());
    ASSERT_TRUE(transport.MyWinUsb_Open());
    EXPECT_EQ(transport.MyWinUsb_Write(bytes.data(), 40), 40);
    EXPECT_EQ(transport.MyWinUsb_Read(buffer.data()), 32);
}

TEST_F(UsbTransportTest, OneWriterIsOpenAtATimeInTheProcess) {
    ScriptedBackend otherBackend;
    UsbTransport other(otherBackend);
    ASSERT_TRUE(transport.MyWinUsb_Open());
    EXPECT_FALSE(other.MyWinUsb_Open());
    // The claim on the process is checked before the backend, so the other device is not touched.
    EXPECT_EQ(otherBackend.opens, 0);
    EXPECT_TRUE(transport.MyWinUsb_IsOpen());

    // Closing lets the next one open, also by going away.
    transport.MyWinUsb_Close();
    {
        UsbTransport scoped(otherBackend);
        ASSERT_TRUE(scoped.MyWinUsb_Open());
        // The refusal works in both directions. When scoped goes out of scope right after this,
        // its destructor closes its backend and gives up the claim.
        EXPECT_FALSE(transport.MyWinUsb_Open());
    }
    EXPECT_EQ(otherBackend.closes, 1);
    EXPECT_TRUE(transport.MyWinUsb_Open());
}

// A failed open must give back the claim on the process, or no other transport could open
// afterwards.
TEST_F(UsbTransportTest, AFailedOpenLeavesTheWriterFreeForAnother) {
    backend.openResult = false;
    EXPECT_FALSE(transport.MyWinUsb_Open());
    ScriptedBackend otherBackend;
    UsbTransport other(otherBackend);
    EXPECT_TRUE(other.MyWinUsb_Open());
}

} // namespace
} // namespace glintwell
