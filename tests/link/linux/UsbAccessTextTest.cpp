/*
 * Checks the fixed texts a user relies on when the writer cannot be opened: the udev rule line and
 * its path, and the explanation given for a failure; no device or bus is needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "OpenFailure.h"
#include "UdevRule.h"

namespace glintwell {
namespace {

TEST(UdevRuleTest, RuleLineGrantsTheDesktopUserTheDeviceAndNamesItTheWriter) {
    // 0xABCD and 0x0012 pin lower-case, zero-padded hex: udev matches these attributes as text, so
    // "12" would not match "0012".
    EXPECT_EQ(UdevRuleFor(0xABCD, 0x0012),
              "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"abcd\", ATTRS{idProduct}==\"0012\", "
              "MODE=\"0660\", TAG+=\"uaccess\", ENV{GLINTWELL_WRITER}=\"1\"");
    EXPECT_STREQ(kUdevRulePath, "/etc/udev/rules.d/70-glintwell.rules");
}

TEST(OpenFailureTest, PermissionIsNamedPlainlyWithTheWayOut) {
    const std::string text = DescribeOpenFailure(UsbOpenFailure::kNoPermission);
    // rfind from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(text.rfind("Permission denied", 0), 0u) << text;
    EXPECT_NE(text.find("glintwell-cli devices"), std::string::npos) << text;
}

TEST(OpenFailureTest, EveryFailureHasItsOwnExplanation) {
    // A new failure value must be added here by hand, or its text goes uncompared.
    const UsbOpenFailure all[] = {UsbOpenFailure::kNone,         UsbOpenFailure::kNotFound,
                                  UsbOpenFailure::kNoPermission, UsbOpenFailure::kBusy,
                                  UsbOpenFailure::kAlreadyOpen,  UsbOpenFailure::kOther};
    for (UsbOpenFailure a : all) {
        for (UsbOpenFailure b : all) {
            if (a != b) {
                EXPECT_NE(DescribeOpenFailure(a), DescribeOpenFailure(b));
            }
        }
    }
}

} // namespace
} // namespace glintwell
