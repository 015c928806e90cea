#include "client_pids_x11.hpp"

#include <string_view>

namespace focusline::x11 {

void prefetchClientIds(xcb_connection_t* c) {
    xcb_prefetch_extension_data(c, &xcb_res_id);
}

// Every client's resource ids share the bits outside the setup's resource mask, so a
// window's id tells its client; the server answers once per client, naming that base. A
// query naming client 0 asks about every client.
ClientPids::ClientPids(const Connection& connection)
    : c_(connection.xcb()), clientBits_(connection.clientBits()) {
    const auto* extension = xcb_get_extension_data(c_, &xcb_res_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    xcb_res_client_id_spec_t everyClient{XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    cookie_ = xcb_res_query_client_ids(c_, 1, &everyClient);
}

void ClientPids::await() {
    if (!cookie_) {
        return;
    }
    auto reply =
        x11::await<xcb_res_query_client_ids_reply_t>(c_, *cookie_, xcb_res_query_client_ids_reply);
    cookie_.reset();
    if (!reply) {
        return;
    }
    // The values follow the reply's header.
    pids_ = clientPidsOf(reply->num_ids,
                         std::string_view(reinterpret_cast<const char*>(reply.get() + 1),
                                          std::size_t{reply->length} * 4),
                         clientBits_);
}

std::optional<std::int64_t> ClientPids::pidOf(xcb_window_t window) const {
    auto found = pids_.find(window & clientBits_);
    if (found == pids_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace focusline::x11
