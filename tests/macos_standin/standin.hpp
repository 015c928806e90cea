#pragma once

// A stand-in for the C interfaces of CoreFoundation, CoreGraphics and CoreAudio (and the
// sysctl the version comes from), so the macOS backends' own sources run on any machine. It
// implements the functions declared in tests/macos_check/sdk, answers as each test scripts,
// records every call with its arguments, and counts every object's references: a reference a
// caller was handed and never gave back, a release too many, and any use of an object after
// its last release are reported, so a test fails on them.
//
// Objects are named in the records by a label: their kind and a serial number ("array1",
// "port1"), the name of a framework constant ("kCGWindowName"), or one a test gives.

#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace macos_standin {

// Starts a new world: every object of the old one is gone, every script and record cleared.
void reset();

// ---- objects a test builds ----

// One reference to a stand-in object, given back when the Ref goes unless handed on.
class Ref {
public:
    Ref() = default;
    explicit Ref(CFTypeRef adopted) : object_(adopted) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref();

    CFTypeRef get() const { return object_; }
    // Hands the reference on: the caller now owns it.
    CFTypeRef release() { return std::exchange(object_, nullptr); }

private:
    CFTypeRef object_ = nullptr;
};

// A number stored as `type`: the value is converted to that type first, as CFNumberCreate does.
Ref integer(CFNumberType type, std::int64_t value);
Ref real(CFNumberType type, double value);
// An unsigned 64-bit value above the signed range, which CoreFoundation keeps in a wider
// storage of its own.
Ref bigUnsigned(std::uint64_t value);
// A string of UTF-16 code units, paired or not.
Ref text(std::u16string units);
Ref text(std::string_view ascii);
Ref boolean(bool value);
// The array holds the items' references; an empty Ref stands for a null element (an array
// made with null callbacks).
Ref array(std::vector<Ref> items);
Ref dictionary(std::vector<std::pair<Ref, Ref>> entries);
// The same, written out: arrayOf(integer(...), text(...)); dictionaryOf(entry(k, v), ...).
template <class... Items>
Ref arrayOf(Items&&... items) {
    std::vector<Ref> all;
    (all.push_back(std::forward<Items>(items)), ...);
    return array(std::move(all));
}
inline std::pair<Ref, Ref> entry(Ref key, Ref value) {
    return {std::move(key), std::move(value)};
}
template <class... Entries>
Ref dictionaryOf(Entries&&... entries) {
    std::vector<std::pair<Ref, Ref>> all;
    (all.push_back(std::forward<Entries>(entries)), ...);
    return dictionary(std::move(all));
}
// Another reference to an existing object, a framework constant for instance.
Ref retained(CFTypeRef object);
// Names the object in the records.
Ref labelled(std::string label, Ref object);

// ---- what happened ----

// Every platform call so far, in order, as "Name(argument, ...)".
std::vector<std::string> calls();
// Only the calls of these functions.
std::vector<std::string> callsTo(std::vector<std::string_view> functions);
// Misuse seen so far: releases too many, uses after the last release, objects that are none,
// arguments out of range.
std::vector<std::string> faults();
// Drops what the scripts still hold, then lists every reference nobody gave back (or gave
// back once too often) that is not accounted for by holdForProcess.
std::vector<std::string> leaks();
// The program keeps one reference to `object` for the life of the process.
void holdForProcess(CFTypeRef object);
long retainCount(CFTypeRef object);
bool released(CFTypeRef object); // its last reference is gone
std::string labelOf(CFTypeRef object);

// ---- the window server ----

// The result of the next CGWindowListCopyWindowInfo call (null when none is given).
void giveWindowList(Ref list);

// ---- event taps and the main run loop ----

void failTapCreation();
void failRunLoopSource();
// The last tap made, null when none was.
CFMachPortRef tap();
bool tapEnabled();
// An event of `type` whose source process id is `pid`, passed to the callback of every tap
// that is enabled, listens to `type`, and whose run-loop source is on the main run loop in the
// common modes. Returns how many callbacks saw it.
int deliver(CGEventType type, std::int64_t pid);
// The system disables every working tap and tells its callback with `notice`
// (kCGEventTapDisabledByTimeout or kCGEventTapDisabledByUserInput).
int disableTaps(CGEventType notice);
// What CGEventSourceSecondsSinceLastEventType answers; unscripted readings are an hour.
void setIdle(CGEventSourceStateID state, CGEventType type, double seconds);

// ---- audio objects ----

inline constexpr OSStatus unknownProperty = 0x77686F3F; // 'who?'
inline constexpr OSStatus badPropertySize = 0x2173697A; // '!siz'

// The property's value as raw bytes, or as a list of 32-bit values.
void setProperty(AudioObjectID object, AudioObjectPropertySelector selector,
                 AudioObjectPropertyScope scope, std::vector<std::uint8_t> bytes);
void setList(AudioObjectID object, AudioObjectPropertySelector selector,
             AudioObjectPropertyScope scope, const std::vector<std::uint32_t>& values);
// Both reads of the property fail with `status`.
void failProperty(AudioObjectID object, AudioObjectPropertySelector selector,
                  AudioObjectPropertyScope scope, OSStatus status);
// The size read answers; the data read fails with `status`.
void failData(AudioObjectID object, AudioObjectPropertySelector selector,
              AudioObjectPropertyScope scope, OSStatus status);
// Right after its size is read, the property changes to `values`.
void changeAfterSizeRead(AudioObjectID object, AudioObjectPropertySelector selector,
                         AudioObjectPropertyScope scope, const std::vector<std::uint32_t>& values);

// What sysctlbyname answers for `name`: these bytes, or a failure with `error`.
void setSysctl(std::string name, std::string value);
void failSysctl(std::string name, int error);

} // namespace macos_standin
