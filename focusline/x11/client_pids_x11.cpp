#include "client_pids_x11.hpp"

#include <map>
#include <string_view>

namespace focusline::x11 {

void prefetchClientIds(xcb_connection_t* c) {
    xcb_prefetch_extension_data(c, &xcb_res_id);
}

// Every client's resource ids share the bits outside the setup's resource mask, so a
// window's id tells its client; the server answers once per client, naming that base.
ClientPids::ClientPids(const Connection& connection, const std::vector<xcb_window_t>& windows)
    : c_(connection.xcb()), clientBits_(connection.clientBits()) {
    auto* c = c_;
    const auto* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (extension == nullptr || extension->present == 0 || windows.empty()) {
        return;
    }
    // One window of each client is enough, and keeps the request small however many
    // windows there are.
    std::map<std::uint32_t, xcb_window_t> oneWindowEach;
    for (auto window : windows) {
        oneWindowEach.emplace(window & clientBits_, window);
    }
    std::vector<xcb_res_client_id_spec_t> queries;
    queries.reserve(oneWindowEach.size());
    for (const auto& [base, window] : oneWindowEach) {
        queries.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    }
    cookie_ =
        xcb_res_query_client_ids(c, static_cast<std::uint32_t>(queries.size()), queries.data());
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
