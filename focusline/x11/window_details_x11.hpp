#pragma once

// Finding the frontmost application's titled window, front to back, at a cost that hardly
// grows with its untitled windows or with anyone else's. The active window comes first: it is
// described, and the first part of its title read, in the round that finds its application,
// and it gives the title in almost every run. Only when it does not are the other managed
// windows listed, and those the application may own looked at: the first part of both title
// properties of each, all at once; then only the windows that have a title are described, and
// only when more than one has is the server asked how it stacks them; then front to back, in
// batches, until one of them gives the title. A title that goes on past its first part is read
// whole only for a window that can give it. Every request of a round is sent before any reply
// is awaited.
#include "atoms_x11.hpp"
#include "client_pids_x11.hpp"
#include "compound_text_x11.hpp"
#include "connection_x11.hpp"
#include "window_facts_x11.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::x11 {

class WindowDescriber {
public:
    // Starts with the active window alone; the window types missing from `atoms` are interned
    // into it when a window needs them.
    WindowDescriber(const Connection& connection, AtomTable& atoms, CompoundTextDecoder& decoder,
                    xcb_window_t active);
    ~WindowDescriber();
    WindowDescriber(const WindowDescriber&) = delete;
    WindowDescriber& operator=(const WindowDescriber&) = delete;

    // What is asked about a window, all of it sent before any reply is awaited: its attributes
    // and some of its properties (both titles, state, desktop, type and _NET_WM_PID, in turn).
    struct Requests {
        xcb_get_window_attributes_cookie_t attributes;
        std::array<std::optional<xcb_get_property_cookie_t>, 6> properties;
    };
    // Asks for a window's details, its _NET_WM_PID and the first part of its title: what the
    // active window is asked, which may be sent before the window list is known.
    static std::unique_ptr<Requests> askAsActive(const Connection& connection,
                                                 const AtomTable& atoms, xcb_window_t window);
    // Drops the answers to them, for a window that turned out not to be the active one.
    static void drop(const Connection& connection, const Requests& requests);
    // Awaits them for the active window; `pid` is its owner's as the server knows it. False
    // when the window is gone; else `named` holds the process its _NET_WM_PID names, if any.
    bool awaitActive(Requests& requests, std::optional<std::int64_t> pid,
                     std::optional<std::uint32_t>& named);

    // Describes the windows that may give the title of the application whose process is
    // `applicationPid`, front to back, until the first that gives it is described with it;
    // every other window is known by its owner alone. The managed windows behind the active one
    // (as the window manager's lists have them, listedFrontToBack, each once) are asked of
    // `behind` only when the active window does not give the title.
    using WindowsBehind = std::function<std::vector<xcb_window_t>()>;
    void findTitle(const ClientPids& pids, std::int32_t applicationPid,
                   std::optional<std::uint32_t> currentDesktop, const WindowsBehind& behind);

    // The facts found, front to back as far as it matters: the active window; the windows
    // looked at for the title, in the order the screen shows them; then the others (which
    // cannot give the title), in the lists' order. Windows found gone are left out.
    std::vector<XWindowFacts> frontToBack() const;

private:
    bool await(Requests& requests, std::size_t position, std::optional<std::int64_t> pid,
               std::optional<std::uint32_t>* named = nullptr);
    std::vector<std::size_t> listBehind(const std::vector<xcb_window_t>& windows,
                                        const ClientPids& pids);
    std::vector<std::size_t> glanceAtTitles(const std::vector<std::size_t>& part);
    void describeInTurn(const ClientPids& pids);
    void describe(const std::vector<std::size_t>& part, const ClientPids& pids);
    std::vector<std::size_t> screenOrder(const std::vector<std::size_t>& part,
                                         const ClientPids& pids);
    bool needsDescribing(std::size_t position) const;
    void readWholeTitles(const std::vector<std::size_t>& part);
    bool settled(const std::vector<std::size_t>& part);
    std::optional<std::string> decodeCompoundText(std::string_view bytes);

    const Connection& connection_;
    AtomTable& atoms_;
    CompoundTextDecoder& decoder_;
    std::vector<xcb_window_t> windows_;
    // By position in windows_: the facts (nothing for a window found gone) and the glance at
    // the title.
    std::vector<std::optional<XWindowFacts>> facts_;
    std::vector<TitleGlance> glances_;
    // The windows looked at for the title, front to back.
    std::vector<std::size_t> looked_;
    std::int32_t applicationPid_ = unknownProcess;
    std::optional<std::uint32_t> current_;
};

} // namespace focusline::x11
