#pragma once

// Describing the windows that may hold the frontmost application's title: their attributes,
// state, desktop and type in one round, then their titles, only where a title can matter.
// Every request of a round is sent before any reply is awaited.

#include "atoms_x11.hpp"
#include "client_pids_x11.hpp"
#include "connection_x11.hpp"
#include "window_facts_x11.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::x11 {

// The facts of each listed window, by its position in the list; nothing for a window found
// gone.
using Facts = std::vector<std::optional<XWindowFacts>>;

class WindowDescriber {
public:
    WindowDescriber(const Connection& connection, const AtomTable& atoms,
                    std::int32_t applicationPid)
        : connection_(connection), atoms_(atoms), applicationPid_(applicationPid) {}

    // Describes the windows at the positions `part` of `windows`; whether one of them holds the
    // title.
    bool describe(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                  const ClientPids& pids, Facts& facts, std::optional<std::uint32_t> current) const;

private:
    struct DetailRequests;
    DetailRequests askDetails(xcb_window_t window, bool pidKnown) const;
    std::optional<XWindowFacts> awaitDetails(DetailRequests& requests,
                                             std::optional<std::int64_t> pid) const;
    std::optional<std::string> decodeCompoundText(std::string_view bytes) const;
    template <typename Take>
    void readText(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                  xcb_atom_t name, Facts& facts, Take take) const;
    void readTitles(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                    Facts& facts, std::optional<std::uint32_t> current) const;

    const Connection& connection_;
    const AtomTable& atoms_;
    std::int32_t applicationPid_;
};

} // namespace focusline::x11
