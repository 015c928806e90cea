#pragma once

// The stand-in's inside: its objects with their reference counts, the scripts the tests set,
// and the records of calls and faults. Shared by the files that implement the platform calls.

#include "standin.hpp"

#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace macos_standin::detail {

enum class Kind {
    array,
    dictionary,
    number,
    boolean,
    string,
    machPort,
    runLoopSource,
    runLoop,
    event,
};

struct Object;

struct NumberValue {
    CFNumberType stored = kCFNumberSInt64Type; // the canonical storage type
    bool isFloat = false;
    bool wide = false; // an unsigned value above the signed 64-bit range, in `unsignedValue`
    std::int64_t integer = 0;
    std::uint64_t unsignedValue = 0;
    double real = 0;
};

struct TapState {
    CGEventTapLocation location{};
    CGEventTapPlacement placement{};
    CGEventTapOptions options{};
    CGEventMask mask = 0;
    CGEventTapCallBack callback = nullptr;
    void* userInfo = nullptr;
    bool enabled = false;
};

struct Object {
    Kind kind = Kind::array;
    std::string label;
    long count = 1;
    bool constant = false; // owned by the framework: one reference is never the caller's
    int processHolds = 0;  // references the program keeps for good

    // The references this object holds, given back when it goes.
    std::vector<Object*> held;

    // Per kind.
    std::vector<Object*> items;                         // array (null entries allowed)
    std::vector<std::pair<Object*, Object*>> entries;   // dictionary
    NumberValue number;                                 // number
    bool truth = false;                                 // boolean
    std::u16string units;                               // string
    TapState tap;                                       // mach port of an event tap
    Object* port = nullptr;                             // run-loop source
    std::vector<std::pair<Object*, Object*>> scheduled; // run loop: (source, mode)
    CGEventType eventType{};                            // event
    std::int64_t sourcePid = 0;                         // event

    bool alive() const { return count > 0; }
};

struct PropertyKey {
    AudioObjectID object;
    AudioObjectPropertySelector selector;
    AudioObjectPropertyScope scope;
    friend auto operator<=>(const PropertyKey&, const PropertyKey&) = default;
};

struct Property {
    std::vector<std::uint8_t> bytes;
    OSStatus sizeStatus = 0;
    OSStatus dataStatus = 0;
    std::optional<std::vector<std::uint8_t>> afterSizeRead;
};

struct SysctlAnswer {
    std::string value;
    int error = 0;
};

struct World {
    std::vector<std::unique_ptr<Object>> objects;
    std::map<const void*, Object*> byAddress;
    std::map<Kind, int> serials;
    std::vector<std::string> calls;
    std::vector<std::string> faults;

    std::deque<Ref> windowLists;
    bool failTap = false;
    bool failSource = false;
    Object* lastTap = nullptr;
    std::map<std::pair<std::int32_t, std::uint32_t>, double> idle;
    std::map<PropertyKey, Property> properties;
    std::map<std::string, SysctlAnswer> sysctls;
};

World& world();

// The framework's constant objects, the same in every world; reset() gives them back their
// one reference.
Object& constant(std::string_view name);
Object& mainRunLoop();
void resetConstants();

// A new object with one reference, the caller's.
Object& make(Kind kind);

// The object behind a platform pointer, checked on behalf of `function`: a pointer that is
// no stand-in object, or one whose last reference is gone, is a fault (and null is returned).
Object* use(const void* pointer, std::string_view function);
// The same, also a fault when the object is not of `kind`.
Object* use(const void* pointer, Kind kind, std::string_view function);

void retain(Object& object);
void release(Object& object, std::string_view function);

const void* pointerOf(const Object& object);
std::string nameOf(const void* pointer); // "NULL" for null
void record(std::string call);
void fault(std::string what);

std::string numberTypeName(CFNumberType type);

} // namespace macos_standin::detail
