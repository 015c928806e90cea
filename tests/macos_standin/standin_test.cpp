// The stand-in's own checks: the backend tests are only as strict as the stand-in's
// reference counting and its conversions, so these show that it catches a leak, a release too
// many and a use after release, and that numbers convert as CoreFoundation converts them.

#include "standin.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/sysctl.h>

namespace macos_standin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Unlike StandinTest, this fixture asserts nothing about faults or leaks when a test ends, because
// the tests here cause them on purpose and check the records themselves. It resets on both sides,
// so neither an earlier test's records nor these deliberate ones reach another test.
class Counting : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

TEST_F(Counting, AnObjectHandedOutAndNeverReleasedIsALeak) {
    giveWindowList(arrayOf(integer(kCFNumberSInt32Type, 1)));
    CFArrayRef list = CGWindowListCopyWindowInfo(0, 0);
    ASSERT_NE(list, nullptr);
    // The label is the object's kind with a serial number, so array1 relies on the reset in SetUp
    // and on this being the first array made.
    EXPECT_THAT(leaks(), ElementsAre(HasSubstr("array1: 1 reference(s) never given back")));
    CFRelease(list);
    EXPECT_THAT(leaks(), IsEmpty());
    EXPECT_TRUE(released(list));
}

TEST_F(Counting, ReleasingTheContainerReleasesWhatItHolds) {
    Ref number = integer(kCFNumberSInt32Type, 7);
    // The address is taken before the move below, which leaves `number` without the object; it is
    // only compared later, to show that the array hands out the same object and not a copy.
    CFTypeRef kept = number.get();
    giveWindowList(arrayOf(std::move(number)));
    CFArrayRef list = CGWindowListCopyWindowInfo(0, 0);
    CFTypeRef element = CFArrayGetValueAtIndex(list, 0);
    EXPECT_EQ(element, kept);
    CFRelease(list);
    EXPECT_TRUE(released(element));
    EXPECT_THAT(faults(), IsEmpty());
}

TEST_F(Counting, ReleasingWhatWasOnlyGotIsCaught) {
    giveWindowList(arrayOf(integer(kCFNumberSInt32Type, 7)));
    CFArrayRef list = CGWindowListCopyWindowInfo(0, 0);
    // The array holds the number's only reference, so this call takes the count from 1 to 0. The
    // fault comes one line later, when the array gives back a reference that is already gone.
    CFRelease(CFArrayGetValueAtIndex(list, 0)); // got, not owned
    CFRelease(list);
    EXPECT_THAT(faults(),
                ElementsAre(HasSubstr("number1 released once more than it was retained")));
}

TEST_F(Counting, UseAfterTheLastReleaseIsCaught) {
    giveWindowList(arrayOf());
    CFArrayRef list = CGWindowListCopyWindowInfo(0, 0);
    CFRelease(list);
    // A dead object still gets an answer, a count of 0, so the test runs on and the misuse shows
    // up as a fault. The release below adds the second fault, in call order.
    EXPECT_EQ(CFArrayGetCount(list), 0);
    CFRelease(list);
    EXPECT_THAT(faults(), ElementsAre(HasSubstr("array1 used after its last release"),
                                      HasSubstr("array1 released once more")));
}

TEST_F(Counting, ConstantsKeepTheFrameworksReference) {
    // The framework's own reference plus this one make 2. Assigning an empty Ref gives this one
    // back, so the plain CFRelease after it hits the framework's reference and is the fault.
    Ref key = retained(kCGWindowName);
    EXPECT_EQ(retainCount(kCGWindowName), 2);
    key = Ref();
    CFRelease(kCGWindowName);
    EXPECT_THAT(faults(), ElementsAre(HasSubstr("kCGWindowName released once more")));
}

TEST_F(Counting, AReferenceKeptForTheProcessIsNoLeakButOneTooFewIs) {
    CFMachPortRef port = CGEventTapCreate(kCGSessionEventTap, kCGTailAppendEventTap,
                                          kCGEventTapOptionListenOnly, 0, nullptr, nullptr);
    // One reference is now expected to stay: a count of 1 against 1 held balances, and after the
    // release 0 against 1 is reported as one too few.
    holdForProcess(port);
    EXPECT_THAT(leaks(), IsEmpty());
    CFRelease(port);
    EXPECT_THAT(leaks(), ElementsAre(HasSubstr("port1: 1 reference(s) fewer")));
}

TEST_F(Counting, CallsAreRecordedWithTheirArguments) {
    // The main run loop is got, not created, so it is not released at the end as the source and
    // the port are.
    CFRunLoopRef loop = CFRunLoopGetMain();
    CFMachPortRef port = CGEventTapCreate(kCGSessionEventTap, kCGTailAppendEventTap,
                                          kCGEventTapOptionListenOnly, 0x22, nullptr, nullptr);
    CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(nullptr, port, 0);
    CFRunLoopAddSource(loop, source, kCFRunLoopCommonModes);
    EXPECT_THAT(calls(),
                ElementsAre("CFRunLoopGetMain()", "CGEventTapCreate(1, 1, 1, 0x22, NULL, NULL)",
                            "CFMachPortCreateRunLoopSource(NULL, port1, 0)",
                            "CFRunLoopAddSource(mainRunLoop, source1, kCFRunLoopCommonModes)"));
    CFRelease(source);
    CFRelease(port);
    EXPECT_THAT(leaks(), IsEmpty()); // the run loop holds the source, the source the port
}

// ---- numbers ----

struct Read {
    // What CFNumberGetValue returned: false when the number did not convert without loss.
    bool exact;
    std::int64_t integer;
};

Read asInt64(const Ref& number) {
    std::int64_t value = 0;
    bool exact =
        CFNumberGetValue(static_cast<CFNumberRef>(number.get()), kCFNumberSInt64Type, &value);
    return {exact, value};
}

TEST_F(Counting, NumbersConvertLikeCoreFoundation) {
    EXPECT_TRUE(asInt64(integer(kCFNumberSInt8Type, -5)).exact);
    // 300 is 256 + 44, and only the low 8 bits are kept.
    EXPECT_EQ(asInt64(integer(kCFNumberSInt8Type, 300)).integer, 44); // stored as 8 bits
    // A lossy conversion still writes its result: 2.5 is cut to 2 here, while the next line sees
    // the same call return false.
    EXPECT_EQ(asInt64(real(kCFNumberFloat64Type, 2.5)).integer, 2);
    EXPECT_FALSE(asInt64(real(kCFNumberFloat64Type, 2.5)).exact);
    // 2^63 is one more than the largest signed 64-bit value.
    EXPECT_FALSE(asInt64(bigUnsigned(std::uint64_t{1} << 63)).exact);
    EXPECT_FALSE(asInt64(real(kCFNumberDoubleType, std::nan(""))).exact);

    std::int32_t narrow = 0;
    Ref large = integer(kCFNumberSInt64Type, std::int64_t{1} << 40);
    EXPECT_FALSE(
        CFNumberGetValue(static_cast<CFNumberRef>(large.get()), kCFNumberSInt32Type, &narrow));

    double wide = 0;
    // 0.1 is rounded to single precision when stored. Widening that to double loses nothing, so
    // the read is exact, but the result equals 0.1F and not the double 0.1.
    Ref single = real(kCFNumberFloat32Type, 0.1);
    EXPECT_TRUE(
        CFNumberGetValue(static_cast<CFNumberRef>(single.get()), kCFNumberFloat64Type, &wide));
    EXPECT_EQ(wide, static_cast<double>(0.1F));
    EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(single.get())));
    EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(single.get())), kCFNumberFloat32Type);
    // The type reported is the canonical storage type, not the one asked for: a CFIndex number
    // comes back as a signed 64-bit one.
    Ref index = integer(kCFNumberCFIndexType, 3);
    EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(index.get())), kCFNumberSInt64Type);
}

TEST_F(Counting, EqualityComparesStringsAndNumbersByValue) {
    Ref a = text("kCGWindowName");
    Ref one = integer(kCFNumberSInt32Type, 1);
    Ref oneReal = real(kCFNumberFloat64Type, 1.0);
    EXPECT_TRUE(CFEqual(a.get(), kCGWindowName));
    EXPECT_FALSE(CFEqual(a.get(), kCGWindowLayer));
    // An integer 1 and a floating-point 1.0 are equal despite their different storage types.
    EXPECT_TRUE(CFEqual(one.get(), oneReal.get()));
    EXPECT_FALSE(CFEqual(one.get(), a.get()));
}

TEST_F(Counting, StringRangesOutsideTheStringAreCaught) {
    Ref s = text(u"ab");
    UniChar units[4] = {};
    // Start 1 and length 2 end at 3, past the string's 2 units. The buffer has room for 4, so only
    // the range is at fault.
    CFStringGetCharacters(static_cast<CFStringRef>(s.get()), CFRangeMake(1, 2), units);
    EXPECT_THAT(faults(), ElementsAre(HasSubstr("range outside string1")));
}

// ---- audio and sysctl ----

TEST_F(Counting, AListThatGrowsBetweenTheReadsNoLongerFits) {
    const AudioObjectPropertyAddress address{0x70727323, 0x676C6F62, 0};
    setList(1, address.mSelector, address.mScope, {5});
    // The size read still answers for one 32-bit entry, 4 bytes; the list then becomes two
    // entries, 8 bytes, which the 4-byte data read below cannot hold.
    changeAfterSizeRead(1, address.mSelector, address.mScope, {5, 6});
    UInt32 size = 0;
    ASSERT_EQ(AudioObjectGetPropertyDataSize(1, &address, 0, nullptr, &size), 0);
    EXPECT_EQ(size, 4U);
    std::uint32_t value = 0;
    EXPECT_EQ(AudioObjectGetPropertyData(1, &address, 0, nullptr, &size, &value), badPropertySize);
    EXPECT_THAT(calls(),
                ElementsAre("AudioObjectGetPropertyDataSize(1, {prs#, glob, 0}, 0, NULL)",
                            "AudioObjectGetPropertyData(1, {prs#, glob, 0}, 0, NULL, 4 bytes)"));
}

TEST_F(Counting, SysctlWithTooLittleRoomFails) {
    // The explicit length 7 keeps the terminating null after the six characters, and the 4-byte
    // buffer is too small for them.
    setSysctl("kern.osproductversion", std::string("14.2.1\0", 7));
    char text[4] = {};
    std::size_t length = sizeof text;
    // Cleared first, so that ENOMEM below can only come from this call.
    errno = 0;
    EXPECT_EQ(sysctlbyname("kern.osproductversion", text, &length, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
}

} // namespace
} // namespace macos_standin
