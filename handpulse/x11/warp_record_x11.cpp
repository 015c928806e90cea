#include "warp_record_x11.hpp"

#include <cstdlib>
#include <string_view>
#include <xcb/record.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

namespace handpulse::x11 {
namespace {

// The categories of the reports.
constexpr std::uint8_t fromClient = 1;
constexpr std::uint8_t endOfData = 5;

} // namespace

WarpRecord::~WarpRecord() {
    stop();
}

void WarpRecord::stop() {
    opener_.abandon();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    relay_.stop();
    stage_ = Stage::closed;
    warped_ = false;
}

void WarpRecord::fail() {
    stop();
}

void WarpRecord::start(const char* display, std::uint8_t xinputOpcode) {
    stop();
    xinputOpcode_ = xinputOpcode;
    if (opener_.start(display)) {
        stage_ = Stage::opening;
    }
}

pollfd WarpRecord::waitFor() const {
    if (stage_ == Stage::opening) {
        return opener_.waitFor();
    }
    return relay_.waitFor();
}

bool WarpRecord::takeWarp() {
    bool warped = warped_;
    warped_ = false;
    return warped;
}

// XCB asks for an extension's number before the extension's first request and waits for it
// without a limit: asked for here, followed by a query of our own whose answer is waited for
// without waiting, the number is known by the time the first RECORD request is made.
void WarpRecord::setUp() {
    xcb_prefetch_extension_data(connection_, &xcb_record_id);
    constexpr std::string_view name = "RECORD";
    query_ = xcb_query_extension(connection_, static_cast<std::uint16_t>(name.size()), name.data())
                 .sequence;
    xcb_flush(connection_);
    relay_.pump();
    stage_ = Stage::querying;
}

void WarpRecord::ready() {
    if (stage_ == Stage::opening) {
        switch (opener_.advance()) {
        case Opener::Progress::going:
            return;
        case Opener::Progress::failed:
            fail();
            return;
        case Opener::Progress::accepted:
            connection_ = opener_.adopt(relay_);
            if (connection_ == nullptr) {
                fail();
                return;
            }
            setUp();
            break;
        }
    }
    if (relay_.running() && !relay_.pump()) {
        fail();
        return;
    }
    for (;;) {
        if (connection_ == nullptr || !relay_.running() ||
            xcb_connection_has_error(connection_) != 0) {
            fail();
            return;
        }
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        switch (stage_) {
        case Stage::querying: {
            if (xcb_poll_for_reply(connection_, query_, &reply, &error) == 0) {
                return;
            }
            auto* extension = static_cast<xcb_query_extension_reply_t*>(reply);
            bool present = extension != nullptr && extension->present != 0;
            std::free(reply);
            std::free(error);
            if (!present) {
                fail();
                return;
            }
            auto context = static_cast<xcb_record_context_t>(xcb_generate_id(connection_));
            xcb_record_range_t ranges[2] = {};
            ranges[0].core_requests = {XCB_WARP_POINTER, XCB_WARP_POINTER};
            ranges[1].ext_requests.major = {xinputOpcode_, xinputOpcode_};
            ranges[1].ext_requests.minor = {XCB_INPUT_XI_WARP_POINTER, XCB_INPUT_XI_WARP_POINTER};
            xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
            // A context the server refuses makes the enabling fail too, which ends the recording.
            xcb_record_create_context(connection_, context, 0, 1, xinputOpcode_ != 0 ? 2 : 1,
                                      &everyone, ranges);
            enable_ = xcb_record_enable_context(connection_, context).sequence;
            xcb_flush(connection_);
            relay_.pump();
            stage_ = Stage::enabling;
            break;
        }
        case Stage::enabling:
        case Stage::recording: {
            if (xcb_poll_for_reply(connection_, enable_, &reply, &error) == 0) {
                // Events are never chosen here; anything XCB queued (an error) is dropped.
                while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
                    std::free(event);
                }
                return;
            }
            auto* report = static_cast<xcb_record_enable_context_reply_t*>(reply);
            bool ended = report == nullptr || report->category == endOfData;
            bool warp = report != nullptr && report->category == fromClient;
            std::free(reply);
            std::free(error);
            if (ended) {
                fail();
                return;
            }
            // The first report is the start of the data: from then on every warp is reported.
            stage_ = Stage::recording;
            warped_ = warped_ || warp;
            break;
        }
        case Stage::closed:
        case Stage::opening:
            return;
        }
    }
}

} // namespace handpulse::x11
