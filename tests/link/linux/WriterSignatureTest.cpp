/*
 * Checks how a writer is told from other devices by its USB descriptors alone: the tests build
 * libusb descriptor structs in memory, so no device and no bus are needed. The parameterised suite
 * puts one interface setting at a time to IsWriterInterface, while the WriterInterfaceTest cases
 * put a whole configuration to FindWriterInterface and also check whether the match is an exact
 * one. The structs only point to their endpoint and setting arrays, so those arrays have to
 * outlive the call that reads them.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "WriterSignature.h"

namespace glintwell {
namespace {

// Bit 7 of the address is the direction: 0x81 is IN endpoint 1 and 0x02 is OUT endpoint 2. The
// transfer type needs no shift, as it sits in the two lowest bits of bmAttributes.
libusb_endpoint_descriptor Endpoint(std::uint8_t address, std::uint8_t type) {
    libusb_endpoint_descriptor e{};
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = address;
    e.bmAttributes = type;
    e.wMaxPacketSize = 512;
    return e;
}

// The result points into `endpoints` and holds no copy, so the vector must live as long as the
// descriptor is read. An empty vector gives a count of 0 and so no endpoint to read.
libusb_interface_descriptor Setting(std::uint8_t number, std::uint8_t alternate, std::uint8_t cls,
                                    const std::vector<libusb_endpoint_descriptor>& endpoints) {
    libusb_interface_descriptor d{};
    d.bLength = LIBUSB_DT_INTERFACE_SIZE;
    d.bDescriptorType = LIBUSB_DT_INTERFACE;
    d.bInterfaceNumber = number;
    d.bAlternateSetting = alternate;
    d.bNumEndpoints = static_cast<std::uint8_t>(endpoints.size());
    d.bInterfaceClass = cls;
    d.endpoint = endpoints.data();
    return d;
}

const std::vector<libusb_endpoint_descriptor> kWriterEndpoints = {
    Endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK), Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK)};

// `writer` is the expected verdict. `name` becomes the end of the test's name, so it must be
// unique in the suite and hold no spaces.
struct SignatureCase {
    std::string name;
    std::uint8_t interfaceClass;
    std::vector<libusb_endpoint_descriptor> endpoints;
    bool writer;
};

// GoogleTest finds this function through the argument's namespace and shows the name in its output
// instead of the struct's raw bytes.
void PrintTo(const SignatureCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(WriterSignatureTest, VendorClassWithBothBulkEndpointsHasTheWritersLook) {
    // The parameter is held by reference, so its endpoint vector is still there when the
    // descriptor is read. Interface 0 and setting 0 stay fixed: only class and endpoints decide
    // here.
    const SignatureCase& c = GetParam();
    EXPECT_EQ(IsWriterInterface(Setting(0, 0, c.interfaceClass, c.endpoints)), c.writer);
}

// To pass, an interface needs class 0xFF and bulk endpoints at both 0x02 and 0x81; their order and
// a further endpoint do not matter. OtherAddresses and DirectionsSwapped still have one bulk OUT
// (0x01) and one bulk IN (0x82), which shows that the exact addresses count, not just the
// directions.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, WriterSignatureTest,
    ::testing::Values(
        SignatureCase{"Writer", 0xFF, kWriterEndpoints, true},
        SignatureCase{"EndpointsInOtherOrderWithAnExtraOne",
                      0xFF,
                      {Endpoint(0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT),
                       Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK),
                       Endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK)},
                      true},
        SignatureCase{"MassStorageClass", 0x08, kWriterEndpoints, false},
        SignatureCase{"NoInEndpoint", 0xFF, {Endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK)}, false},
        SignatureCase{"NoOutEndpoint", 0xFF, {Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK)}, false},
        SignatureCase{"InterruptEndpoints",
                      0xFF,
                      {Endpoint(0x02, LIBUSB_TRANSFER_TYPE_INTERRUPT),
                       Endpoint(0x81, LIBUSB_TRANSFER_TYPE_INTERRUPT)},
                      false},
        SignatureCase{
            "OtherAddresses",
            0xFF,
            {Endpoint(0x01, LIBUSB_TRANSFER_TYPE_BULK), Endpoint(0x82, LIBUSB_TRANSFER_TYPE_BULK)},
            false},
        SignatureCase{
            "DirectionsSwapped",
            0xFF,
            {Endpoint(0x82, LIBUSB_TRANSFER_TYPE_BULK), Endpoint(0x01, LIBUSB_TRANSFER_TYPE_BULK)},
            false},
        SignatureCase{"NoEndpoints", 0xFF, {}, false}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return info.param.name; });

TEST(WriterInterfaceTest, FirstMatchingInterfaceOfTheConfigurationIsFound) {
    const std::vector<libusb_endpoint_descriptor> hid = {
        Endpoint(0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT)};
    const std::array<libusb_interface_descriptor, 1> keyboard = {Setting(0, 0, 0x03, hid)};
    const std::array<libusb_interface_descriptor, 1> writerA = {
        Setting(1, 0, 0xFF, kWriterEndpoints)};
    const std::array<libusb_interface_descriptor, 1> writerB = {
        Setting(2, 0, 0xFF, kWriterEndpoints)};
    const std::array<libusb_interface, 3> interfaces = {libusb_interface{keyboard.data(), 1},
                                                        libusb_interface{writerA.data(), 1},
                                                        libusb_interface{writerB.data(), 1}};
    libusb_config_descriptor config{};
    // All three checks use the same array; a lower count hides entries from its end. With 3 both
    // writer interfaces are seen, with 2 only the first of them, with 1 just the keyboard.
    config.bNumInterfaces = 3;
    config.interface = interfaces.data();

    // Two vendor-specific interfaces: the device is more than a writer.
    EXPECT_EQ(FindWriterInterface(config), (WriterInterfaceMatch{1, false}));
    config.bNumInterfaces = 2; // the keyboard beside it takes nothing away
    EXPECT_EQ(FindWriterInterface(config), (WriterInterfaceMatch{1, true}));
    config.bNumInterfaces = 1;
    EXPECT_EQ(FindWriterInterface(config), std::nullopt);
}

// The extra interrupt endpoint does not stop interface 0 from being found, but it turns the
// match's second field to false.
TEST(WriterInterfaceTest, OnlyTheTwoEndpointsMakeAnExactMatch) {
    const std::vector<libusb_endpoint_descriptor> extra = {
        Endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK), Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK),
        Endpoint(0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT)};
    const std::array<libusb_interface_descriptor, 1> settings = {Setting(0, 0, 0xFF, extra)};
    const libusb_interface interface{settings.data(), 1};
    libusb_config_descriptor config{};
    config.bNumInterfaces = 1;
    config.interface = &interface;

    EXPECT_EQ(FindWriterInterface(config), (WriterInterfaceMatch{0, false}));
}

TEST(WriterInterfaceTest, OnlyTheDefaultSettingCounts) {
    // Alternate setting 1 has the endpoints, but claiming the interface selects setting 0.
    const std::array<libusb_interface_descriptor, 2> settings = {
        Setting(0, 0, 0xFF, {}), Setting(0, 1, 0xFF, kWriterEndpoints)};
    const libusb_interface interface { settings.data(), 2 };
    // Both settings are within the count given above, so the search does reach the matching one
    // and has to turn it down because it is not setting 0.
    libusb_config_descriptor config{};
    config.bNumInterfaces = 1;
    config.interface = &interface;

    EXPECT_EQ(FindWriterInterface(config), std::nullopt);
}

} // namespace
} // namespace glintwell
