/*
 * Stands in for USB devices on a umockdev test bed, so that code using the kernel's usbfs
 * interface can run without hardware. FakeUsbBus publishes a device in sysfs, with descriptors and
 * a device node, and attaches the handler that receives the node's ioctls. HandleIoctl answers
 * simple requests itself and passes transfers on: Submit records one in pending_, Reap ends the
 * first one that can end, and Discard marks one as cancelled. Bytes sent out may produce a reply
 * through the responder, and replies wait in a queue for a transfer that reads them. One mutex
 * guards this state, because the test and the ioctl handling may run on different threads.
 */
#include "FakeUsbDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <umockdev.h>

// The ioctl handler: a UMockdevIoctlBase subclass that hands every request to its device.
struct _FakeUsbHandler {
    // The parent has to be the first member: GObject treats a pointer to this struct as a pointer
    // to its parent, and the cast in the handler function relies on that.
    UMockdevIoctlBase parent;
    // Not owned. The device sets it in its constructor and clears it in its destructor.
    glintwell::test::FakeUsbDevice* device;
};
struct FakeUsbHandlerClass {
    UMockdevIoctlBaseClass parent;
};
typedef struct _FakeUsbHandler FakeUsbHandler;

// Generates fake_usb_handler_get_type and binds the class_init and init functions below by their
// names, so these cannot be renamed on their own.
G_DEFINE_TYPE(FakeUsbHandler, fake_usb_handler, UMOCKDEV_TYPE_IOCTL_BASE)

static gboolean fake_usb_handler_handle_ioctl(UMockdevIoctlBase* base,
                                              UMockdevIoctlClient* client) {
    auto* self = reinterpret_cast<FakeUsbHandler*>(base);
    // False tells umockdev that the request was not handled, which is the case when the device no
    // longer exists.
    return self->device != nullptr && self->device->HandleIoctl(client);
}

static void fake_usb_handler_class_init(FakeUsbHandlerClass* klass) {
    klass->parent.handle_ioctl = fake_usb_handler_handle_ioctl;
}

static void fake_usb_handler_init(FakeUsbHandler* self) {
    self->device = nullptr;
}

namespace glintwell::test {

namespace {

// Low byte first, as USB descriptors store their numbers: 0x1d50 becomes 0x50, 0x1d.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Two lower-case hex digits, so endpoint 2 is logged as 02 and endpoint 0x81 as 81.
std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v & 0xFFu);
    return text;
}

// A pointer-sized or struct argument of the current request, copied from the client.
UMockdevIoctlData* Resolve(UMockdevIoctlData* parent, std::size_t offset, std::size_t length) {
    // The offset says where in the parent's data the pointer lies, and the length how many bytes
    // it points at. The caller owns the returned reference and must unref it; an address that
    // cannot be read gives null.
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return data;
}

} // namespace

// A vendor-specific interface, class 0xFF, with two bulk endpoints: 0x02 takes data out, and 0x81
// brings data in, as its top bit says.
FakeInterface WriterInterface() {
    return {0xFF, {{0x02, 2}, {0x81, 2}}};
}

// Builds the device descriptor followed by the configuration descriptor, the layout of the sysfs
// file that Add writes them to.
std::vector<std::uint8_t> BuildDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                           const std::vector<FakeInterface>& interfaces) {
    // The first byte announces 18 bytes: 8 are set here, 6 come from the three numbers that follow
    // and 4 from the last insert.
    std::vector<std::uint8_t> out = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    Put16(out, vendorId);
    Put16(out, productId);
    Put16(out, 0x0100);
    out.insert(out.end(), {0, 0, 0, 1});

    // The interfaces are built first, because the configuration header in front of them has to
    // state their total length.
    std::vector<std::uint8_t> config;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const FakeInterface& itf = interfaces[i];
        // The interface number is the index in the list, the same number that Add uses for the
        // interface's sysfs name.
        config.insert(config.end(), {9, 4, static_cast<std::uint8_t>(i), 0,
                                     static_cast<std::uint8_t>(itf.endpoints.size()),
                                     itf.interfaceClass, 0, 0, 0});
        for (const FakeEndpoint& ep : itf.endpoints) {
            config.insert(config.end(), {7, 5, ep.address, ep.type});
            Put16(config, 512);
            config.push_back(0);
        }
    }
    out.insert(out.end(), {9, 2});
    // The total includes the 9 bytes of the header itself. A single writer interface takes 9 + 2 *
    // 7 = 23 bytes, which gives 32.
    Put16(out, static_cast<std::uint16_t>(9 + config.size()));
    // The second value is the configuration number, 1, which has to match bConfigurationValue in
    // Add.
    out.insert(out.end(), {static_cast<std::uint8_t>(interfaces.size()), 1, 0, 0x80, 50});
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

FakeUsbDevice::FakeUsbDevice(std::uint8_t bus, std::uint8_t address)
    : bus_(bus), address_(address),
      handler_(static_cast<FakeUsbHandler*>(g_object_new(fake_usb_handler_get_type(), nullptr))) {
    // From here on requests that reach the handler are passed to this object.
    handler_->device = this;
}

FakeUsbDevice::~FakeUsbDevice() {
    {
        std::lock_guard lock(mutex_);
        // The handler may outlive this object if something else holds a reference to it, so it
        // must no longer point here. Transfers still pending hold references of their own, which
        // are dropped with them.
        handler_->device = nullptr;
        for (PendingUrb& urb : pending_)
            Release(urb);
        pending_.clear();
    }
    g_object_unref(handler_);
}

std::string FakeUsbDevice::DevNode() const {
    char path[32];
    // Bus 3, device 17 gives /dev/bus/usb/003/017.
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", bus_, address_);
    return path;
}

void FakeUsbDevice::SetOutBehaviour(OutBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    // Each outgoing transfer copies this value when it is submitted, so a change affects later
    // transfers and not those already pending.
    out_behaviour_ = behaviour;
}

void FakeUsbDevice::QueueReply(std::vector<std::uint8_t> reply) {
    std::lock_guard lock(mutex_);
    // Needs no request before it: the reply goes to the first incoming transfer that is reaped
    // after the replies already queued.
    replies_.push_back(std::move(reply));
}

void FakeUsbDevice::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    // Submit calls the responder with mutex_ held, so it must not call methods of this device that
    // take the lock.
    responder_ = std::move(responder);
}

void FakeUsbDevice::HoldNextReplyUntilAReadGivesUp() {
    std::lock_guard lock(mutex_);
    // Applies to the next reply the responder gives; replies from QueueReply are not held. Discard
    // releases it when the host cancels an incoming transfer.
    hold_next_reply_ = true;
}

void FakeUsbDevice::StickOutTransfer(std::size_t n) {
    std::lock_guard lock(mutex_);
    // Counts from now on, with 0 for the next outgoing transfer. After three transfers and n = 0
    // this is 3, and Submit finds the match when the fourth makes the size 4.
    stick_out_ = out_transfers_.size() + n;
    stuck_submitted_ = false;
}

void FakeUsbDevice::WaitForStuckTransfer() {
    std::unique_lock lock(mutex_);
    // Returns at once if the transfer is already there. The wait has no time limit, so the
    // transfer has to be submitted from another thread.
    stuck_cv_.wait(lock, [this] { return stuck_submitted_; });
}

void FakeUsbDevice::Unplug() {
    std::lock_guard lock(mutex_);
    gone_ = true;
    // Replies are lost with the device, but pending transfers stay in the list: the host still has
    // to reap them, and gets them as shut down.
    replies_.clear();
    held_reply_.reset();
    Log("unplugged");
}

void FakeUsbDevice::StallNextIn() {
    std::lock_guard lock(mutex_);
    // Used up by one incoming transfer, and goes before any reply that is queued; that reply stays
    // for the next one.
    stall_next_in_ = true;
}

void FakeUsbDevice::BindKernelDriver(std::string name) {
    std::lock_guard lock(mutex_);
    kernel_driver_ = std::move(name);
}

void FakeUsbDevice::FailClaim(int error) {
    std::lock_guard lock(mutex_);
    // Stays in force for every later claim until it is set to 0 again.
    claim_error_ = error;
}

std::vector<std::string> FakeUsbDevice::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::vector<std::uint8_t>> FakeUsbDevice::OutTransfers() const {
    std::lock_guard lock(mutex_);
    return out_transfers_;
}

// Counts the events that begin with the prefix, so "submit" matches "submit 02 40" whatever the
// endpoint and length are.
int FakeUsbDevice::CountEvents(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const std::string& e : events_)
        count += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// The caller must hold mutex_.
void FakeUsbDevice::Log(std::string event) {
    events_.push_back(std::move(event));
}

// Sets both pointers to null after dropping the references, so a second call does nothing.
void FakeUsbDevice::Release(PendingUrb& urb) {
    if (urb.buffer != nullptr)
        g_object_unref(urb.buffer);
    if (urb.urb != nullptr)
        g_object_unref(urb.urb);
    urb.buffer = nullptr;
    urb.urb = nullptr;
}

bool FakeUsbDevice::HandleIoctl(UMockdevIoctlClient* client) {
    // Held for the whole request. Submit, Reap, Discard and Log run under it and do not lock
    // again.
    std::lock_guard lock(mutex_);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);

    if (gone_) {
        // What usbfs does once the device has gone: the transfers that were under way are
        // reaped as shut down, every other request fails.
        if ((request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) &&
            !pending_.empty()) {
            Reap(client);
        } else {
            // The low byte is the request's number within its ioctl group, enough to tell in the
            // log which request was refused.
            Log("refused " + std::to_string(request & 0xFF));
            umockdev_ioctl_client_complete(client, -1, ENODEV);
        }
        return true;
    }

    // Requests whose argument points at one unsigned int (an interface or endpoint number).
    auto number_argument = [&](unsigned int* value) {
        // A copy of the number is read and its reference dropped at once. When it cannot be read
        // the value stays as the caller set it, which is 0 in the uses below.
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(unsigned int));
        if (data == nullptr)
            return false;
        std::memcpy(value, data->data, sizeof *value);
        g_object_unref(data);
        return true;
    };

    if (request == USBDEVFS_GET_CAPABILITIES) {
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(std::uint32_t));
        // With these flags a client may submit a large bulk transfer as one piece, which then
        // makes a single entry in out_transfers_.
        const std::uint32_t caps = USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_CONTINUATION;
        std::memcpy(data->data, &caps, sizeof caps);
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == USBDEVFS_GETDRIVER) {
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
        auto* query = reinterpret_cast<usbdevfs_getdriver*>(data->data);
        // ENODATA is how usbfs says that no driver is bound to the interface.
        if (kernel_driver_.empty()) {
            umockdev_ioctl_client_complete(client, -1, ENODATA);
        } else {
            std::snprintf(query->driver, sizeof query->driver, "%s", kernel_driver_.c_str());
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        g_object_unref(data);
    } else if (request == USBDEVFS_IOCTL) {
        // This request wraps another one meant for the interface's driver; detaching and attaching
        // that driver come in this way.
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(usbdevfs_ioctl));
        const auto* command = reinterpret_cast<const usbdevfs_ioctl*>(data->data);
        const std::string ifno = std::to_string(command->ifno);
        if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
            Log("disconnect " + ifno);
            // From now on the driver query answers that none is bound. A later connect is logged
            // but does not bring the name back.
            kernel_driver_.clear();
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
            Log("connect " + ifno);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
        g_object_unref(data);
    } else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE) {
        unsigned int interface = 0;
        number_argument(&interface);
        const bool claim = request == USBDEVFS_CLAIMINTERFACE;
        // Logged before the result is decided, so a claim that fails appears in the events too.
        // claim_error_ concerns claims alone; a release succeeds.
        Log((claim ? "claim " : "release ") + std::to_string(interface));
        if (claim && claim_error_ != 0)
            umockdev_ioctl_client_complete(client, -1, claim_error_);
        else
            umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == USBDEVFS_CLEAR_HALT) {
        unsigned int endpoint = 0;
        number_argument(&endpoint);
        Log("clear_halt " + Hex2(endpoint));
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == USBDEVFS_SUBMITURB) {
        Submit(client);
    } else if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        Reap(client);
    } else if (request == USBDEVFS_DISCARDURB) {
        Discard(client);
    } else {
        // Kept in the log with its full number, so a test can see that the client used a request
        // the fake does not know.
        char text[40];
        std::snprintf(text, sizeof text, "unknown %#lx", request);
        Log(text);
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    return true;
}

// Accepts a transfer and completes the ioctl at once, as submitting does not wait; the transfer's
// own result comes later through Reap.
void FakeUsbDevice::Submit(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    PendingUrb pending;
    // The argument is the client's pointer to its urb. The address is kept because Discard names a
    // transfer by it.
    std::memcpy(&pending.clientAddress, arg->data, sizeof pending.clientAddress);
    pending.urb = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (pending.urb == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(pending.urb->data);
    pending.endpoint = urb->endpoint;
    pending.length = urb->buffer_length;
    // A transfer of length 0 has no buffer to resolve, so the pointer stays null and the uses
    // below have to check it.
    if (pending.length > 0)
        pending.buffer = Resolve(pending.urb, offsetof(usbdevfs_urb, buffer),
                                 static_cast<std::size_t>(pending.length));
    Log("submit " + Hex2(pending.endpoint) + " " + std::to_string(pending.length));
    if ((pending.endpoint & 0x80) == 0) {
        const std::uint8_t* bytes = pending.buffer != nullptr ? pending.buffer->data : nullptr;
        // An empty transfer is recorded as an empty entry, so the count that StickOutTransfer
        // relies on stays right.
        out_transfers_.emplace_back(bytes, bytes + (bytes != nullptr ? pending.length : 0));
        pending.out = out_behaviour_;
        // The transfer is already in the list here, hence the + 1. A stuck transfer gets no answer
        // from the responder, since the device has not taken it.
        if (stick_out_ && *stick_out_ + 1 == out_transfers_.size()) {
            pending.stuck = true;
            stuck_submitted_ = true;
            stuck_cv_.notify_all();
        } else if (responder_ && pending.out == OutBehaviour::kTakeAll) {
            // The reply is queued while the transfer is being submitted, before the host has
            // reaped it. An empty result means that the device does not answer this packet.
            if (auto reply = responder_(out_transfers_.back())) {
                if (hold_next_reply_) {
                    hold_next_reply_ = false;
                    held_reply_ = std::move(*reply);
                } else {
                    replies_.push_back(std::move(*reply));
                }
            }
        }
    }
    // The entry takes over the references to urb and buffer, which Reap or the destructor
    // releases.
    pending_.push_back(pending);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Ends at most one transfer per call. Transfers that cannot end yet are passed over, so an
// incoming reply can be reaped while an older outgoing transfer hangs.
void FakeUsbDevice::Reap(UMockdevIoctlClient* client) {
    // The first transfer that can end now ends: a discarded one, an OUT transfer unless it
    // never completes, an IN transfer when a reply or a stall is waiting.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        int status = 0;
        int actual = 0;
        const bool in = (it->endpoint & 0x80) != 0;
        // Checked before all else, so that cancelling also ends a stuck or never completing
        // transfer, and so that a cancelled read takes no reply from the queue.
        if (it->discarded) {
            status = -ENOENT;
        } else if (gone_) {
            status = -ESHUTDOWN;
        } else if (it->stuck) {
            continue;
        } else if (!in) {
            switch (it->out) {
            case OutBehaviour::kNeverComplete:
                continue;
            case OutBehaviour::kStall:
                status = -EPIPE;
                break;
            // Ends with status 0 and a length of 0: a success in which the device took nothing.
            case OutBehaviour::kTakeNone:
                break;
            case OutBehaviour::kTakeHalf:
                // Also a success as far as the status goes: of 40 bytes 20 are reported, and the
                // client has to notice the difference by the length.
                actual = it->length / 2;
                break;
            case OutBehaviour::kTakeAll:
                actual = it->length;
                break;
            }
        } else if (stall_next_in_) {
            stall_next_in_ = false;
            status = -EPIPE;
        } else if (!replies_.empty()) {
            const std::vector<std::uint8_t> reply = std::move(replies_.front());
            // The reply leaves the queue whole, even when the transfer has room for only part of
            // it; the rest is not kept for the next read.
            replies_.pop_front();
            // More than was asked for is babble: the transfer ends in an overflow.
            if (reply.size() > static_cast<std::size_t>(it->length))
                status = -EOVERFLOW;
            // A 40-byte reply to a 32-byte transfer copies 32 bytes and ends with the overflow
            // status.
            actual = static_cast<int>(std::min<std::size_t>(reply.size(), it->length));
            if (actual > 0)
                std::memcpy(it->buffer->data, reply.data(), static_cast<std::size_t>(actual));
        } else {
            // No reply yet: the transfer stays pending until one is queued, or until it is
            // discarded.
            continue;
        }

        auto* urb = reinterpret_cast<usbdevfs_urb*>(it->urb->data);
        urb->status = status;
        urb->actual_length = actual;
        // The argument of a reap is the place where the client wants the address of the finished
        // urb. That address tells it which of its transfers has ended.
        UMockdevIoctlData* target =
            Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*));
        umockdev_ioctl_data_set_ptr(target, 0, it->urb);
        g_object_unref(target);
        // Gives entries such as "reap 81 status=0 actual=32", with the status as the negative
        // error number.
        Log("reap " + Hex2(it->endpoint) + " status=" + std::to_string(status) +
            " actual=" + std::to_string(actual));
        // Copied because erasing the entry makes the iterator invalid. The references are dropped
        // only after the request has been completed.
        PendingUrb done = *it;
        pending_.erase(it);
        umockdev_ioctl_client_complete(client, 0, 0);
        Release(done);
        return;
    }
    // Nothing can end at the moment; the transfers stay pending and the client has to ask again.
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
}

// Only marks the transfer. It stays in the list until Reap ends it with -ENOENT, so the client
// still has to reap what it cancelled.
void FakeUsbDevice::Discard(UMockdevIoctlClient* client) {
    std::uint64_t address = 0;
    std::memcpy(&address, umockdev_ioctl_client_get_arg(client)->data, sizeof address);
    for (PendingUrb& urb : pending_) {
        // A transfer that is unknown, already reaped or already discarded is not matched, and the
        // request fails with EINVAL.
        if (urb.clientAddress == address && !urb.discarded) {
            urb.discarded = true;
            Log("discard " + Hex2(urb.endpoint));
            // A reply held back comes now that the host has stopped waiting for it.
            if ((urb.endpoint & 0x80) != 0 && held_reply_) {
                // The cancelled transfer does not get this reply; the next read does, and so
                // receives an answer to an older request.
                replies_.push_back(std::move(*held_reply_));
                held_reply_.reset();
            }
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

FakeUsbBus::FakeUsbBus() : testbed_(umockdev_testbed_new()) {}

FakeUsbBus::~FakeUsbBus() {
    // The test bed goes first, while the devices its handlers point at still exist.
    g_object_unref(testbed_);
    devices_.clear();
}

std::string FakeUsbBus::RootDir() const {
    // The string belongs to the caller, so it is copied and then freed.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string dir = root;
    g_free(root);
    return dir;
}

FakeUsbDevice& FakeUsbBus::AddDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                                     std::uint16_t productId,
                                     const std::vector<FakeInterface>& interfaces) {
    return Add(bus, address, vendorId, productId, interfaces, true);
}

// The device and its node exist, but no handler is attached to answer requests on the node.
FakeUsbDevice& FakeUsbBus::AddUnansweredWriter(std::uint8_t bus, std::uint8_t address) {
    return Add(bus, address, 0x1d50, 0x6018, {WriterInterface()}, false);
}

// Publishes a device in steps that build on each other: the device in sysfs, its descriptors, one
// child per interface, the node file, and last the handler for the node's requests.
FakeUsbDevice& FakeUsbBus::Add(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                               std::uint16_t productId,
                               const std::vector<FakeInterface>& interfaces, bool answered) {
    auto device = std::make_unique<FakeUsbDevice>(bus, address);
    // The first device on bus 1 is named 1-1; a second one added on bus 3 is 3-2. Removed devices
    // keep their place in devices_, so a number is not used twice.
    const std::string name = std::to_string(bus) + "-" + std::to_string(devices_.size() + 1);
    const std::string busnum = std::to_string(bus);
    const std::string devnum = std::to_string(address);
    const std::string devnode = device->DevNode();
    char ids[2][8];
    // Four hex digits with leading zeros and no prefix, as in 00ef, while the bus and device
    // numbers above are decimal.
    std::snprintf(ids[0], sizeof ids[0], "%04x", vendorId);
    std::snprintf(ids[1], sizeof ids[1], "%04x", productId);

    // The first nullptr means no parent device. The attributes and the properties after it are two
    // lists of names and values, each closed by a nullptr of its own.
    gchar* syspath = umockdev_testbed_add_device(
        testbed_, "usb", name.c_str(), nullptr,
        // sysfs attributes, each ending in a line feed as the kernel writes them
        "busnum", (busnum + "\n").c_str(), "devnum", (devnum + "\n").c_str(), "speed", "480\n",
        "bConfigurationValue", "1\n", "idVendor", (std::string(ids[0]) + "\n").c_str(), "idProduct",
        (std::string(ids[1]) + "\n").c_str(), nullptr,
        // udev properties
        "DEVTYPE", "usb_device", "DEVNAME", devnode.c_str(), "BUSNUM", busnum.c_str(), "DEVNUM",
        devnum.c_str(), nullptr);
    std::vector<std::uint8_t> descriptors = BuildDescriptors(vendorId, productId, interfaces);
    // Set as binary with an explicit length, because the descriptors contain zero bytes, which
    // would end a string.
    umockdev_testbed_set_attribute_binary(testbed_, syspath, "descriptors", descriptors.data(),
                                          static_cast<gint>(descriptors.size()));
    // The interfaces as the kernel lists them: devices of their own below the device.
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        // For device 1-1 the first interface becomes 1-1:1.0, where the 1 after the colon is the
        // configuration. BindDriver builds the same name again to place its link.
        const std::string itf = name + ":1." + std::to_string(i);
        char number[24];
        std::snprintf(number, sizeof number, "%02zx\n", i);
        char cls[24];
        std::snprintf(cls, sizeof cls, "%02x\n", unsigned{interfaces[i].interfaceClass});
        gchar* child = umockdev_testbed_add_device(
            testbed_, "usb", itf.c_str(), syspath, "bInterfaceNumber", number,
            "bInterfaceClass", cls, nullptr, "DEVTYPE", "usb_interface", nullptr);
        g_free(child);
    }
    // Kept in step with devices_: each call adds one entry to both, and Remove and SyspathOf look
    // up one by the index of the other.
    syspaths_.emplace_back(syspath);
    g_free(syspath);

    // The device node is a plain file in the test bed; its requests go to the handler.
    const std::string node = RootDir() + devnode;
    gchar* node_dir = g_path_get_dirname(node.c_str());
    g_mkdir_with_parents(node_dir, 0755);
    g_free(node_dir);
    g_file_set_contents(node.c_str(), "", 0, nullptr);

    GError* error = nullptr;
    // A failure to attach is printed and the device is added all the same, so the message on
    // standard error is the hint when requests go unanswered.
    if (answered)
        umockdev_testbed_attach_ioctl(testbed_, devnode.c_str(),
                                      UMOCKDEV_IOCTL_BASE(device->Handler()), &error);
    if (error != nullptr) {
        std::fprintf(stderr, "attach_ioctl %s: %s\n", devnode.c_str(), error->message);
        g_error_free(error);
    }
    devices_.push_back(std::move(device));
    // The device is held by a pointer, so the reference stays valid when later calls make the list
    // grow.
    return *devices_.back();
}

// Unplugs the device before it leaves sysfs, so a client that still has the node open gets its
// requests refused. The entry stays in both lists; its cleared path marks it as removed, and a
// second call does nothing.
void FakeUsbBus::Remove(FakeUsbDevice& device) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].get() == &device && !syspaths_[i].empty()) {
            device.Unplug();
            umockdev_testbed_remove_device(testbed_, syspaths_[i].c_str());
            syspaths_[i].clear();
        }
    }
}

std::string FakeUsbBus::SyspathOf(const FakeUsbDevice& device) const {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].get() == &device)
            return syspaths_[i];
    }
    // Also the answer for a device that has been removed, as its stored path is empty.
    return {};
}

// A bound driver can be seen in two places and both are set: the answer to the driver query on the
// node, and the driver link below the interface in sysfs.
void FakeUsbBus::BindDriver(FakeUsbDevice& device, std::uint8_t interface,
                            const std::string& driver) {
    device.BindKernelDriver(driver);
    const std::string syspath = SyspathOf(device);
    // The last part of the path is the name that Add gave the device. For 1-1 and interface 0 the
    // link becomes 1-1:1.0/driver below the device's own directory.
    const std::string name = syspath.substr(syspath.find_last_of('/') + 1);
    const std::string link =
        RootDir() + syspath + "/" + name + ":1." + std::to_string(interface) + "/driver";
    const std::string target = RootDir() + "/sys/bus/usb/drivers/" + driver;
    g_mkdir_with_parents(target.c_str(), 0755);
    if (symlink(target.c_str(), link.c_str()) != 0)
        std::fprintf(stderr, "cannot link %s: %s\n", link.c_str(), std::strerror(errno));
}

void FakeUsbBus::NameWriter(FakeUsbDevice& device) {
    // The property is set on the USB device itself, not on one of its interfaces.
    umockdev_testbed_set_property(testbed_, SyspathOf(device).c_str(), "GLINTWELL_WRITER", "1");
}

FakeUsbDevice& FakeUsbBus::AddWriter(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                                     std::uint16_t productId) {
    return AddDevice(bus, address, vendorId, productId, {WriterInterface()});
}

bool UnderUmockdev() {
    // LD_PRELOAD may list several libraries with their paths, so the name is searched for and not
    // compared as a whole.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

} // namespace glintwell::test
