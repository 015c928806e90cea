#pragma once

// Finding the frontmost application's titled window, front to back, at a cost that hardly
// grows with its untitled windows: the first part of every candidate window's title is asked
// for at once, with the attributes, state, desktop and type of the frontmost few; then only
// windows that have a title are described, in batches, until one of them gives the title; a
// title that goes on past its first part is read whole only for a window that can give it.
// Every request of a round is sent before any reply is awaited.

#include "atoms_x11.hpp"
#include "client_pids_x11.hpp"
#include "compound_text_x11.hpp"
#include "connection_x11.hpp"
#include "window_facts_x11.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::x11 {

// The facts of each window of the screen's order, by its position there; nothing for a window
// found gone.
using Facts = std::vector<std::optional<XWindowFacts>>;

class WindowDescriber {
public:
    WindowDescriber(const Connection& connection, const AtomTable& atoms,
                    CompoundTextDecoder& decoder, std::int32_t applicationPid,
                    std::optional<std::uint32_t> currentDesktop)
        : connection_(connection), atoms_(atoms), decoder_(decoder),
          applicationPid_(applicationPid), current_(currentDesktop) {}

    // Describes the windows at the positions `candidates` (front to back) of `windows` until
    // the first that gives the title is described with it; `facts` holds every other window
    // by its owner alone.
    void findTitle(const std::vector<xcb_window_t>& windows,
                   const std::vector<std::size_t>& candidates, const ClientPids& pids,
                   Facts& facts);

private:
    struct DetailRequests;
    DetailRequests askDetails(xcb_window_t window, bool pidKnown) const;
    std::optional<XWindowFacts> awaitDetails(DetailRequests& requests,
                                             std::optional<std::int64_t> pid) const;
    std::vector<DetailRequests> askDetails(const std::vector<xcb_window_t>& windows,
                                           const std::vector<std::size_t>& part,
                                           const ClientPids& pids) const;
    void awaitDetails(const std::vector<xcb_window_t>& windows,
                      const std::vector<std::size_t>& part, std::vector<DetailRequests>& requests,
                      const ClientPids& pids, Facts& facts) const;
    void glanceAtTitles(const std::vector<xcb_window_t>& windows,
                        const std::vector<std::size_t>& candidates, Facts& facts);
    void takeGlances(const std::vector<std::size_t>& part, Facts& facts) const;
    void readWholeTitles(const std::vector<xcb_window_t>& windows,
                         const std::vector<std::size_t>& part, Facts& facts);
    bool settled(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                 Facts& facts);
    std::optional<std::string> decodeCompoundText(std::string_view bytes);

    const Connection& connection_;
    const AtomTable& atoms_;
    CompoundTextDecoder& decoder_;
    std::int32_t applicationPid_;
    std::optional<std::uint32_t> current_;
    std::vector<TitleGlance> glances_; // by position in the screen's order
};

} // namespace focusline::x11
