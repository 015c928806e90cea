#include "xinput_x11.hpp"

#include "clocks_x11.hpp"
#include "event_kinds_x11.hpp"
#include "watch_events_linux.hpp"

#include <X11/Xauth.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcbext.h>

namespace handpulse::x11 {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The whole of an answer the server sent, as bytes: a reply is 32 bytes and `length` words more.
template <typename T>
Bytes replyBytes(const T& reply) {
    return {reinterpret_cast<const std::uint8_t*>(&reply), 32 + std::size_t{reply.length} * 4};
}

// How long a device look-up while running is waited for: it holds up the loop. A server answers
// in well under a millisecond unless a client holds it grabbed.
constexpr double lookupPatience = 0.25;
// How long a tick waits for the pointer's position, which delays its line.
constexpr double positionPatience = 0.1;
// A server that is absent, refuses us or went away is tried again at a tick, no sooner than this
// after the last attempt: once a second, with room for a tick that comes a little early...
constexpr double retryInterval = 0.9;
// ... when a watched folder changed, and otherwise after this long.
constexpr double blindRetryInterval = 10.0;
// Properties asked for at a time: their requests never fill the socket of a server that stops
// reading, where XCB would wait to write the rest.
constexpr std::size_t propertyBatch = 256;

} // namespace

XInput::XInput(Sink sink) : sink_(std::move(sink)) {}

XInput::~XInput() {
    close();
    unwatch();
}

// The reply to request `sequence`, waited for until `deadline` (monotonic). Null when the
// server answered with an error, went away or did not answer in time; `late` tells the last.
void* XInput::await(unsigned sequence, double deadline, bool& late) {
    late = false;
    flush();
    queued_ = true;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (connected() && xcb_poll_for_reply(connection_, sequence, &reply, &error) != 0) {
            std::free(error);
            return reply;
        }
        if (!connected()) {
            return nullptr;
        }
        if (deadline <= monotonicNow()) {
            late = true;
            return nullptr;
        }
        waitForServer(deadline);
    }
}

void XInput::pump() {
    if (relay_.running() && !relay_.pump()) {
        relay_.stop();
    }
    // What the relay handed on waits in XCB's descriptor, which no wait of the loop watches.
    queued_ = true;
}

void XInput::flush() {
    if (connection_ != nullptr) {
        xcb_flush(connection_);
        pump();
    }
}

void XInput::waitForServer(double deadline) {
    double left = deadline - monotonicNow();
    if (left > 0.0) {
        pollfd server = relay_.waitFor();
        ::poll(&server, 1, static_cast<int>(std::ceil(left * 1000.0)));
    }
    pump();
}

// Whether the answer to request `sequence` has come, without waiting; `reply` holds it (null
// for an error).
bool XInput::takeReply(unsigned sequence, void*& reply) {
    reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    int done = xcb_poll_for_reply(connection_, sequence, &reply, &error);
    std::free(error);
    return done != 0;
}

void XInput::connectIfDue(double now) {
    if (stage_ != Stage::closed) {
        return;
    }
    // Watched before the attempt, so that a server that comes just after a failed one is seen.
    // The watch is read here, once a tick, and never wakes the loop: a folder that changes all
    // the time (a machine that starts many servers) costs no more.
    watchForServer();
    if (watch_ >= 0 && watchedChanged()) {
        changed_ = true;
    }
    if (attempted_ && (now - lastAttempt_ < retryInterval ||
                       (!changed_ && now - lastAttempt_ < blindRetryInterval))) {
        return;
    }
    attempted_ = true;
    lastAttempt_ = now;
    changed_ = false;
    filesAtAttempt_ = watchedFiles();
    const char* display = std::getenv("DISPLAY");
    if (!opener_.start(display)) {
        return;
    }
    display_ = display;
    stage_ = Stage::opening;
    advanceSetUp();
    if (stage_ == Stage::running || stage_ == Stage::unusable) {
        unwatch();
    }
}

// The files whose change may let the next attempt succeed: the socket of this display, in the
// folder local servers make theirs in, and the authority file. The watches are on their folders
// (a file that is not there yet cannot be watched), and only events for those two names count.
void XInput::watchForServer() {
    if (watch_ >= 0) {
        return;
    }
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) {
        return;
    }
    watchedNames_.clear();
    watchedPaths_.clear();
    const char* display = std::getenv("DISPLAY");
    char* host = nullptr;
    int number = 0;
    if (display != nullptr && ::xcb_parse_display(display, &host, &number, nullptr) != 0) {
        bool local = host == nullptr || *host == '\0' || std::string_view(host) == "unix";
        if (local && ::inotify_add_watch(watch_, "/tmp/.X11-unix",
                                         IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0) {
            watchedNames_.push_back("X" + std::to_string(number));
            watchedPaths_.push_back("/tmp/.X11-unix/" + watchedNames_.back());
        }
    }
    std::free(host);
    if (const char* authority = ::XauFileName()) {
        std::string path(authority);
        std::size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
        if (::inotify_add_watch(watch_, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) >= 0) {
            watchedNames_.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
            watchedPaths_.push_back(path);
        }
    }
}

// What the watched files are now: whether each is there, and which file with which times.
std::vector<std::string> XInput::watchedFiles() const {
    std::vector<std::string> files;
    for (const std::string& path : watchedPaths_) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            files.emplace_back();
            continue;
        }
        files.push_back(std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
                        std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec) + ":" +
                        std::to_string(status.st_ctim.tv_sec) + "." +
                        std::to_string(status.st_ctim.tv_nsec));
    }
    return files;
}

// Whether the events waiting on the watch name one of the watched files.
bool XInput::watchedChanged() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool changed = false;
    for (;;) {
        ssize_t got = ::read(watch_, buffer.data(), buffer.size());
        if (got <= 0) {
            return changed;
        }
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        for (const auto& event : linux_common::watchEvents(bytes)) {
            changed = changed || (event.mask & IN_Q_OVERFLOW) != 0 ||
                      std::find(watchedNames_.begin(), watchedNames_.end(), event.name) !=
                          watchedNames_.end();
        }
    }
}

void XInput::unwatch() {
    if (watch_ >= 0) {
        ::close(watch_);
        watch_ = -1;
    }
    changed_ = false;
}

void XInput::close() {
    record_.stop();
    opener_.abandon();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    relay_.stop();
    stage_ = Stage::closed;
    devices_.clear();
    stale_ = false;
    lookup_.reset();
    warps_ = WarpWatch{};
    queued_ = false;
    versionAnswered_ = false;
    versionUsable_ = false;
    atomAnswered_ = false;
    xtestAtom_ = XCB_ATOM_NONE;
}

// The server accepted the connection: XCB takes it over, and the set-up's first request goes
// out. A set-up that does not hold our screen whole leaves the connection unusable.
void XInput::adopt() {
    connection_ = opener_.adopt(relay_);
    if (connection_ == nullptr) {
        stage_ = Stage::closed;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    Bytes setupBytes(reinterpret_cast<const std::uint8_t*>(setup),
                     8 + std::size_t{setup->length} * 4);
    std::optional<std::uint32_t> root = rootWindow(setupBytes, opener_.screen());
    if (!root) {
        stage_ = Stage::unusable;
        return;
    }
    root_ = *root;
    // XCB asks for the extension's number before the first XInput request and waits for it
    // without a limit. Asked for here, and followed by a query of our own whose answer is taken
    // when it has come, the number is known by the time that request is made.
    xcb_prefetch_extension_data(connection_, &xcb_input_id);
    constexpr std::string_view extensionName = "XInputExtension";
    extensionQuery_ =
        xcb_query_extension(connection_, static_cast<std::uint16_t>(extensionName.size()),
                            extensionName.data())
            .sequence;
    flush();
    stage_ = Stage::extension;
}

// Goes on with the set-up as far as the answers that have come allow. XInput 2.2 is asked for
// (2.1 at least: below it the source device of a raw event is not reported).
void XInput::advanceSetUp() {
    for (;;) {
        if (stage_ == Stage::opening) {
            switch (opener_.advance()) {
            case Opener::Progress::going:
                return;
            case Opener::Progress::failed:
                stage_ = Stage::closed;
                return;
            case Opener::Progress::accepted:
                adopt();
                continue;
            }
        }
        if (!connected()) {
            return;
        }
        void* reply = nullptr;
        switch (stage_) {
        case Stage::extension: {
            if (!takeReply(extensionQuery_, reply)) {
                return;
            }
            Reply<xcb_query_extension_reply_t> extension(
                static_cast<xcb_query_extension_reply_t*>(reply));
            if (!extension || extension->present == 0) {
                stage_ = Stage::unusable;
                return;
            }
            opcode_ = extension->major_opcode;
            versionQuery_ = xcb_input_xi_query_version(connection_, 2, 2).sequence;
            struct Selection {
                xcb_input_event_mask_t head;
                std::uint32_t bits;
            };
            const Selection selections[] = {
                {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                 static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) |
                     XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                     XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                     XCB_INPUT_XI_EVENT_MASK_RAW_MOTION},
                {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
            };
            static_assert(sizeof(Selection) ==
                          sizeof(xcb_input_event_mask_t) + sizeof(std::uint32_t));
            selection_ =
                xcb_input_xi_select_events_checked(connection_, root_, 2, &selections[0].head)
                    .sequence;
            constexpr std::string_view xtestName = "XTEST Device";
            atomQuery_ =
                xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(xtestName.size()),
                                xtestName.data())
                    .sequence;
            flush();
            stage_ = Stage::describing;
            break;
        }
        case Stage::describing: {
            if (!versionAnswered_ && takeReply(versionQuery_, reply)) {
                Reply<xcb_input_xi_query_version_reply_t> version(
                    static_cast<xcb_input_xi_query_version_reply_t*>(reply));
                versionAnswered_ = true;
                versionUsable_ =
                    version && (version->major_version > 2 ||
                                (version->major_version == 2 && version->minor_version >= 1));
            }
            if (!atomAnswered_ && takeReply(atomQuery_, reply)) {
                Reply<xcb_intern_atom_reply_t> atom(static_cast<xcb_intern_atom_reply_t*>(reply));
                atomAnswered_ = true;
                xtestAtom_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
            }
            if (!versionAnswered_ || !atomAnswered_) {
                return;
            }
            // The selection was answered, if at all, before the atom: an error comes now or
            // never.
            xcb_generic_error_t* refused = nullptr;
            bool answered = xcb_poll_for_reply(connection_, selection_, &reply, &refused) != 0;
            std::free(reply);
            bool selected = answered && refused == nullptr;
            std::free(refused);
            if (!versionUsable_ || !selected) {
                stage_ = Stage::unusable;
                return;
            }
            // After the selection, so no device that comes later is missed; and the first place
            // of the pointer, against which the first check tells a warp.
            startLookup();
            askPointer();
            stage_ = Stage::listing;
            break;
        }
        case Stage::listing:
            if (!advanceLookup()) {
                return;
            }
            finishLookup();
            // Events that came meanwhile wait in XCB's queue, now that their devices are known.
            queued_ = true;
            stage_ = Stage::running;
            unwatch();
            record_.start(display_.c_str(), opcode_);
            return;
        case Stage::closed:
        case Stage::opening:
        case Stage::running:
        case Stage::unusable:
            return;
        }
    }
}

void XInput::addWaits(std::vector<pollfd>& fds) const {
    if (stage_ == Stage::opening) {
        fds.push_back(opener_.waitFor());
    } else {
        // XCB's own descriptor has input only once the relay has handed it some.
        fds.push_back(relay_.waitFor());
    }
    fds.push_back(record_.waitFor());
}

bool XInput::ready(std::span<const pollfd> fds) {
    bool socketReady = !fds.empty() && fds[0].revents != 0;
    bool input = false;
    if (socketReady && stage_ != Stage::opening) {
        pump();
    }
    if (socketReady && stage_ != Stage::running && stage_ != Stage::unusable) {
        advanceSetUp();
    }
    if (stage_ == Stage::running) {
        if (lookup_ && advanceLookup()) {
            finishLookup();
        }
        input = drain(socketReady || queued_) > 0;
    } else if (stage_ == Stage::unusable && socketReady) {
        // Nothing was chosen; what comes (an error, the end) is read and dropped.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }
    if (fds.size() > 1 && fds[1].revents != 0) {
        record_.ready();
    }
    if (connection_ != nullptr && !connected()) {
        close();
    }
    if (stage_ == Stage::running || stage_ == Stage::unusable) {
        unwatch();
    }
    return input;
}

// A look-up of the slave devices with their scroll axes and whether they are XTEST devices.
void XInput::startLookup() {
    stale_ = false;
    lookup_.emplace();
    lookup_->list = xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL).sequence;
    flush();
}

// Goes on with the look-up under way; true once it is over, whether it brought a device list
// (which finishLookup then takes) or not.
bool XInput::advanceLookup() {
    Lookup& lookup = *lookup_;
    void* reply = nullptr;
    if (!lookup.listed) {
        if (!takeReply(lookup.list, reply)) {
            return false;
        }
        Reply<xcb_input_xi_query_device_reply_t> list(
            static_cast<xcb_input_xi_query_device_reply_t*>(reply));
        if (!list) {
            // An error: the devices stay as they were.
            lookup.infos.clear();
            lookup.pending.clear();
            lookup.listed = true;
            lookup.asked = 0;
            lookup_.reset();
            return true;
        }
        lookup.infos = deviceList(replyBytes(*list));
        std::erase_if(lookup.infos, [](const DeviceInfo& info) { return info.master; });
        lookup.software.assign(lookup.infos.size(), false);
        lookup.listed = true;
        if (xtestAtom_ == XCB_ATOM_NONE) {
            lookup.asked = lookup.infos.size();
        }
    }
    for (;;) {
        std::size_t answered = 0;
        for (; answered < lookup.pending.size(); ++answered) {
            auto [sequence, device] = lookup.pending[answered];
            if (!takeReply(sequence, reply)) {
                break;
            }
            Reply<xcb_input_xi_get_property_reply_t> property(
                static_cast<xcb_input_xi_get_property_reply_t*>(reply));
            lookup.software[device] = property && firstItemSet(replyBytes(*property));
        }
        lookup.pending.erase(lookup.pending.begin(),
                             lookup.pending.begin() + static_cast<std::ptrdiff_t>(answered));
        if (!lookup.pending.empty()) {
            return false;
        }
        if (lookup.asked == lookup.infos.size()) {
            return true;
        }
        std::size_t end = std::min(lookup.infos.size(), lookup.asked + propertyBatch);
        for (; lookup.asked < end; ++lookup.asked) {
            lookup.pending.emplace_back(xcb_input_xi_get_property(connection_,
                                                                  lookup.infos[lookup.asked].id, 0,
                                                                  xtestAtom_, XCB_ATOM_ANY, 0, 1)
                                            .sequence,
                                        lookup.asked);
        }
        flush();
    }
}

// The devices of the finished look-up; the buttons each still holds are kept.
void XInput::finishLookup() {
    if (!lookup_) {
        return;
    }
    Lookup& lookup = *lookup_;
    std::unordered_map<std::uint16_t, Device> devices;
    for (std::size_t i = 0; i < lookup.infos.size(); ++i) {
        Device device{lookup.software[i], std::move(lookup.infos[i].scrollAxes), 0};
        auto known = devices_.find(lookup.infos[i].id);
        if (known != devices_.end()) {
            device.heldButtons = known->second.heldButtons;
        }
        devices.emplace(lookup.infos[i].id, std::move(device));
    }
    devices_ = std::move(devices);
    lookup_.reset();
}

// A bounded batch, so that a flood of events cannot keep the timer from firing. Without
// `readSocket` only what XCB already holds is handled, which costs no system call.
int XInput::drain(bool readSocket) {
    constexpr int batch = 4096;
    int handled = 0;
    while (connected() && handled < batch) {
        Reply<xcb_generic_event_t> event(readSocket ? xcb_poll_for_event(connection_)
                                                    : xcb_poll_for_queued_event(connection_));
        if (!event) {
            break;
        }
        handle(event.get());
        ++handled;
    }
    queued_ = handled == batch;
    return handled;
}

void XInput::handle(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
        return;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != opcode_) {
        return;
    }
    switch (generic->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        deliver(keyDown, deviceFor(key->sourceid));
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        onButton(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event),
                 generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        break;
    case XCB_INPUT_RAW_MOTION:
        onMotion(reinterpret_cast<const xcb_input_raw_motion_event_t*>(event));
        break;
    case XCB_INPUT_HIERARCHY:
        stale_ = true;
        break;
    default:
        break;
    }
}

void XInput::onButton(const xcb_input_raw_button_press_event_t* event, bool pressed) {
    Device& device = deviceFor(event->sourceid);
    device.heldButtons = heldAfter(device.heldButtons, event->detail, pressed);
    if (pressed) {
        deliver(buttonPressType(event->detail), device);
    }
}

void XInput::onMotion(const xcb_input_raw_motion_event_t* event) {
    Device& device = deviceFor(event->sourceid);
    // The mask follows the event's fixed part, within the `length` words the event carries
    // beyond it; a server that claims a longer mask does not make us read past the event.
    std::size_t words = std::min<std::size_t>(event->valuators_len, event->length);
    std::span<const std::uint32_t> mask(xcb_input_raw_button_press_valuator_mask(event), words);
    MotionKinds kinds = motionKinds(mask, device.scrollValuators);
    if (kinds.scrolled) {
        deliver(scrollWheel, device);
    }
    if (kinds.moved) {
        warps_.moved(event->full_sequence);
        deliver(motionType(device.heldButtons), device);
    }
}

void XInput::beforeTick() {
    if (stage_ != Stage::running) {
        return;
    }
    if (lookup_ && advanceLookup()) {
        finishLookup();
    }
    drain(false);
    // Without reports of warp requests, any tick may follow a warp. With them, only a reported
    // request, or motion since the last answer (which no longer tells where the pointer is,
    // and which a warp after it must be compared with), calls for a look.
    bool check = !record_.recording() || record_.takeWarp() || warps_.movedSinceAnswer() ||
                 !warps_.placed() || warps_.asked();
    if (check) {
        samplePointer(monotonicNow() + positionPatience);
    } else {
        pointerChecked_ = monotonicNow();
    }
    if (connection_ != nullptr && !connected()) {
        close();
    }
}

void XInput::askPointer() {
    if (!warps_.asked()) {
        warps_.asked(xcb_query_pointer(connection_, root_).sequence);
        flush();
    }
}

// One query at a time: while one is unanswered, a check only looks whether its answer has come.
void XInput::samplePointer(double deadline) {
    if (!connected()) {
        return;
    }
    if (warps_.asked()) {
        deadline = monotonicNow();
    } else {
        askPointer();
    }
    bool late = false;
    Reply<xcb_query_pointer_reply_t> reply(
        static_cast<xcb_query_pointer_reply_t*>(await(*warps_.asked(), deadline, late)));
    // The events the server sent before its answer are handled first, so their motion counts
    // before the answer.
    drain(false);
    if (connected() && !late) {
        if (!reply) {
            warps_.unanswered();
        } else if (warps_.answered({reply->root, reply->root_x, reply->root_y})) {
            deliverWarp();
        }
    }
    pointerChecked_ = monotonicNow();
}

// Movement a program made. It happened at some moment since the previous check, so it is
// placed there. That lies in this tick's window, which reaches back a little before the clock
// reading that followed that check, and not in the next one, as it would if placed now: in the
// overlap the next window shares with this one.
void XInput::deliverWarp() {
    sink_(mouseMoved, true, pointerChecked_);
}

void XInput::deliver(EventType type, const Device& device) {
    sink_(type, device.software, monotonicNow());
}

// The devices are looked up again first when some came or went. A device the server has not
// named (a bogus number, or one whose arrival is still unanswered) counts as a device, the
// common case, without asking again for each of its events.
Device& XInput::deviceFor(std::uint16_t id) {
    if (stale_ && !lookup_ && connected()) {
        startLookup();
        double deadline = monotonicNow() + lookupPatience;
        for (;;) {
            if (advanceLookup()) {
                finishLookup();
                break;
            }
            if (!connected() || deadline <= monotonicNow()) {
                break;
            }
            waitForServer(deadline);
        }
        queued_ = true;
    }
    return devices_[id];
}

} // namespace handpulse::x11
