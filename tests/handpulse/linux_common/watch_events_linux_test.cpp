#include "watch_events_linux.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>

namespace handpulse::linux_common {
namespace {

// One notice as the kernel writes it: the header, then the name padded with NULs to `padded`.
std::string notice(int watch, std::uint32_t mask, const std::string& name, std::size_t padded) {
    inotify_event header{};
    header.wd = watch;
    header.mask = mask;
    header.len = static_cast<std::uint32_t>(padded);
    std::string bytes(sizeof header, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    std::string field = name;
    field.resize(padded, '\0');
    return bytes + field;
}

TEST(WatchEvents, NoticesInOrderWithTheirNamesUnpadded) {
    const std::string bytes = notice(1, IN_CREATE, "event3", 16) +
                              notice(2, IN_DELETE_SELF, "", 0) +
                              notice(1, IN_DELETE, "event12", 16);
    EXPECT_EQ(watchEvents(bytes),
              (std::vector<WatchEvent>{
                  {1, IN_CREATE, "event3"}, {2, IN_DELETE_SELF, ""}, {1, IN_DELETE, "event12"}}));
}

TEST(WatchEvents, ARecordCutShortEndsTheListWithoutReadingPastIt) {
    const std::string whole = notice(1, IN_CREATE, "event3", 16);
    const std::string cutName = whole + notice(1, IN_ATTRIB, "event4", 16).substr(0, 20);
    auto events = watchEvents(cutName);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].name, "event3");
    // The second header is whole but its name runs past the end: the name is what there is.
    EXPECT_EQ(events[1].mask, std::uint32_t{IN_ATTRIB});
    EXPECT_EQ(events[1].name, std::string("event4").substr(0, 20 - sizeof(inotify_event)));

    const std::string cutHeader = whole + whole.substr(0, sizeof(inotify_event) - 1);
    EXPECT_EQ(watchEvents(cutHeader).size(), 1U);
    EXPECT_TRUE(watchEvents("").empty());
}

} // namespace
} // namespace handpulse::linux_common
