#include "line_output.hpp"

namespace handpulse {

bool writeWhole(std::string_view line, const WriteSome& writeSome, const AwaitRoom& awaitRoom) {
    std::string_view rest = line;
    while (!rest.empty()) {
        Written written = writeSome(rest);
        switch (written.outcome) {
        case Written::Outcome::wrote:
            // Taking nothing without saying why would have us offer the same bytes for ever.
            if (written.bytes == 0 || written.bytes > rest.size()) {
                return false;
            }
            rest.remove_prefix(written.bytes);
            break;
        case Written::Outcome::full:
            if (!awaitRoom()) {
                return false;
            }
            break;
        case Written::Outcome::failed:
            return false;
        }
    }
    return true;
}

} // namespace handpulse
