// Arbitrary bytes from sway's IPC socket, handed over in chunks of arbitrary sizes, go through
// the reply reader; a payload it completes goes through the tree walk, and the views through
// the window list and the core's picks. The first bytes of the input choose the chunk sizes.
// A payload must be exactly the bytes its header announced, every text must be well-formed
// UTF-8, and the line made from the views must parse as JSON.

#include "focus.hpp"
#include "ipc_sway.hpp"
#include "json_line.hpp"
#include "tree_sway.hpp"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace focusline;
using namespace focusline::sway;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool wellFormed(const std::optional<std::string>& text) {
    try {
        (void)nlohmann::json(text.value_or("")).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto chunk = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    auto bytes = input.ConsumeRemainingBytesAsString();
    ReplyReader reader(getTree);
    std::size_t used = 0;
    for (std::size_t at = 0; at < bytes.size() && reader.state() == ReplyReader::State::reading;
         at += chunk) {
        used += reader.take(std::string_view(bytes).substr(at, chunk));
    }
    if (reader.state() != ReplyReader::State::complete) {
        return 0;
    }
    require(used == headerSize + reader.payload().size());
    require(bytes.compare(headerSize, reader.payload().size(), reader.payload()) == 0);
    auto views = viewsOf(reader.payload());
    if (!views) {
        return 0;
    }
    for (const auto& view : *views) {
        require(wellFormed(view.title) && wellFormed(view.name));
    }
    if (!views->empty() && views->front().focused) {
        auto records = recordsOf(windowListOf(*views));
        auto title = pickTitle(processOf(views->front()).value_or(-1), records);
        require(nlohmann::json::accept(jsonLine(views->front().name.value_or(""), "", title)));
    }
    return 0;
}
