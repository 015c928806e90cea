// Turns CoreGraphics' window list into plain records. Numbers are read without loss (integer
// storage as a 64-bit integer, float storage as a double) so the exact conversion rule of the
// window scan sees the value the platform holds; text is read as UTF-16 and converted here, so
// an unpaired surrogate becomes U+FFFD.

#include "window_list_macos.hpp"

#include "text.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace focusline {
namespace {

struct Release {
    void operator()(const void* object) const { CFRelease(object); }
};
using Owned = std::unique_ptr<const void, Release>;

std::string textOf(CFStringRef string) {
    CFIndex length = CFStringGetLength(string);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
    return fromUtf16(units);
}

Value numberOf(CFNumberRef number) {
    // Every float storage widens to a double without loss.
    if (CFNumberIsFloatType(number)) {
        double real = 0;
        return CFNumberGetValue(number, kCFNumberFloat64Type, &real) ? Value{real} : OtherValue{};
    }
    // Only an unsigned value beyond the 64-bit signed range fails to read; it is out of range
    // for every conversion the scan makes.
    std::int64_t integer = 0;
    return CFNumberGetValue(number, kCFNumberSInt64Type, &integer) ? Value{integer} : OtherValue{};
}

Value valueOf(CFTypeRef value) {
    CFTypeID type = CFGetTypeID(value);
    if (type == CFNumberGetTypeID()) {
        return numberOf(static_cast<CFNumberRef>(value));
    }
    if (type == CFStringGetTypeID()) {
        return textOf(static_cast<CFStringRef>(value));
    }
    return OtherValue{};
}

// The record key for a dictionary key: the scan's own names for the three window keys, the
// key's text for any other, nothing when the key is not text.
std::optional<std::string> keyOf(CFTypeRef key) {
    if (CFGetTypeID(key) != CFStringGetTypeID()) {
        return std::nullopt;
    }
    if (CFEqual(key, kCGWindowOwnerPID)) {
        return std::string(ownerPidKey);
    }
    if (CFEqual(key, kCGWindowLayer)) {
        return std::string(layerKey);
    }
    if (CFEqual(key, kCGWindowName)) {
        return std::string(windowNameKey);
    }
    return textOf(static_cast<CFStringRef>(key));
}

WindowElement elementOf(CFTypeRef element) {
    if (element == nullptr || CFGetTypeID(element) != CFDictionaryGetTypeID()) {
        return std::nullopt;
    }
    auto dictionary = static_cast<CFDictionaryRef>(element);
    auto count = static_cast<std::size_t>(CFDictionaryGetCount(dictionary));
    std::vector<const void*> keys(count);
    std::vector<const void*> values(count);
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    WindowRecord record;
    for (std::size_t i = 0; i < count; ++i) {
        auto key = keyOf(keys[i]);
        if (!key) {
            return std::nullopt;
        }
        record.insert_or_assign(std::move(*key), valueOf(values[i]));
    }
    return record;
}

} // namespace

WindowList copyOnScreenWindowList() {
    CFArrayRef list = CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    if (list == nullptr) {
        return std::nullopt;
    }
    Owned owned(list);
    if (CFGetTypeID(list) != CFArrayGetTypeID()) {
        return std::nullopt;
    }
    auto count = CFArrayGetCount(list);
    std::vector<WindowElement> elements;
    elements.reserve(static_cast<std::size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
        elements.push_back(elementOf(CFArrayGetValueAtIndex(list, i)));
        // The list converts all or nothing: past an element that is no record, the rest
        // cannot matter.
        if (!elements.back()) {
            break;
        }
    }
    return elements;
}

} // namespace focusline
