#pragma once

#include <gtest/gtest.h>

#include "CCorvaUsb.h"
#include "LinkTestSupport.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {

// A link object talking to a simulated writer through a transport of its own.
class LinkFixture : public ::testing::Test {
protected:
    explicit LinkFixture(std::uint32_t type = 16) : writer(type) {}

    void Connect() {
        ASSERT_EQ(link.Open(), 0);
        ASSERT_EQ(link.Identify(), 0);
        ASSERT_TRUE(link.Identified());
        writer.ClearRequests();
    }

    // After a reply that never came the link is out of step until it opens again.
    void Reopen() {
        link.Close();
        ASSERT_EQ(link.Open(), 0);
    }

    // Answers every request with `reply` instead of the writer's own answer.
    void AnswerWith(std::vector<std::uint8_t> reply) {
        writer.SetReplyOverride(
            [reply](const RecordedRequest&, std::size_t) { return std::optional(reply); });
    }

    FakeClock clock;
    SimulatedWriter writer;
    UsbTransport transport{writer};
    CCorvaUsb link{transport, clock};
};

} // namespace glintwell::test
