// The stand-in's object model: reference counting, the test-side builders and checks, and the
// CoreFoundation calls on arrays, dictionaries, numbers, booleans and strings.

#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace macos_standin {
namespace detail {
namespace {

// Models CoreFoundation objects as counted entries in one shared world and checks how the code
// under test treats them. Test builders create objects with make and wrap the first reference in a
// Ref; the C functions log the call, look the pointer up with use, then read or change the object.
// Misuse becomes a text in the fault list instead of a crash. Dead objects stay registered until
// reset replaces the world, which is how a late use can still be named. At the end, leaks compares
// each count with the references that known holders explain.
std::string kindName(Kind kind) {
    switch (kind) {
    case Kind::array:
        return "array";
    case Kind::dictionary:
        return "dictionary";
    case Kind::number:
        return "number";
    case Kind::boolean:
        return "boolean";
    case Kind::string:
        return "string";
    case Kind::machPort:
        return "port";
    case Kind::runLoopSource:
        return "source";
    case Kind::runLoop:
        return "runLoop";
    case Kind::event:
        return "event";
    }
    return "object";
}

// Constants live outside any world, so the framework's global pointers stay valid.
struct Constants {
    // The objects sit behind unique_ptr, so their addresses stay fixed while the map grows;
    // std::less<> allows lookup by string_view without building a string.
    std::map<std::string, std::unique_ptr<Object>, std::less<>> named;

    // The kind matters on the first request alone: a later call with the same name returns the
    // existing object unchanged.
    Object& get(std::string_view name, Kind kind) {
        auto it = named.find(name);
        if (it == named.end()) {
            auto object = std::make_unique<Object>();
            object->kind = kind;
            object->label = std::string(name);
            object->constant = true;
            // Without this entry, use() would reject the constant's pointer as unknown.
            world().byAddress[object.get()] = object.get();
            it = named.emplace(std::string(name), std::move(object)).first;
        }
        return *it->second;
    }
};

Constants& constants() {
    // A function-local static is built on first use, which is needed because global pointers such
    // as kCFBooleanTrue call in here during static initialization, whose order across source files
    // is not fixed.
    static Constants all;
    return all;
}

Object& constantString(std::string_view name) {
    Object& object = constants().get(name, Kind::string);
    if (object.units.empty()) {
        object.units.assign(name.begin(), name.end());
    }
    return object;
}

Object& constantBoolean(bool truth) {
    Object& object = constants().get(truth ? "kCFBooleanTrue" : "kCFBooleanFalse", Kind::boolean);
    object.truth = truth;
    return object;
}

// Gives back the references a dead object held.
void dropHeld(Object& object) {
    // The list is moved out first, so the object is already empty when the children's releases run
    // and possibly recurse. The empty function name makes release blame "a container".
    auto held = std::move(object.held);
    object.held.clear();
    for (Object* child : held) {
        release(*child, "");
    }
}

} // namespace

World& world() {
    static World current;
    return current;
}

Object& constant(std::string_view name) {
    // The two booleans need their own kind; any other name becomes a string whose text is the name
    // itself.
    if (name == "kCFBooleanTrue" || name == "kCFBooleanFalse") {
        return constantBoolean(name == "kCFBooleanTrue");
    }
    return constantString(name);
}

Object& mainRunLoop() {
    return constants().get("mainRunLoop", Kind::runLoop);
}

// Has to run after the world is replaced, since the new address table does not know the constants
// yet. Held references are cleared without releasing them, because the objects they point to went
// with the old world.
void resetConstants() {
    for (auto& [name, object] : constants().named) {
        // The one reference left is the framework's own, which release() refuses to take away.
        object->count = 1;
        object->processHolds = 0;
        object->held.clear();
        object->scheduled.clear();
        world().byAddress[object.get()] = object.get();
    }
}

Object& make(Kind kind) {
    World& w = world();
    auto object = std::make_unique<Object>();
    object->kind = kind;
    // Serials run separately per kind and start at 1, so the first array is "array1" even if
    // numbers were made before it.
    object->label = kindName(kind) + std::to_string(++w.serials[kind]);
    Object& made = *object;
    // The address goes into the table for use() and nameOf(), while ownership goes to the objects
    // list. A count of zero removes the object from neither.
    w.byAddress[&made] = &made;
    w.objects.push_back(std::move(object));
    return made;
}

// Returns the live object behind a pointer, or records a fault and returns null. The pointer is
// only looked up as a key, never dereferenced, so a stray address is reported and not read.
Object* use(const void* pointer, std::string_view function) {
    if (pointer == nullptr) {
        fault(std::string(function) + ": NULL where an object is needed");
        return nullptr;
    }
    auto it = world().byAddress.find(pointer);
    if (it == world().byAddress.end()) {
        fault(std::string(function) + ": not an object of the platform");
        return nullptr;
    }
    if (!it->second->alive()) {
        fault(std::string(function) + ": " + it->second->label + " used after its last release");
        return nullptr;
    }
    return it->second;
}

// The plain lookup has already recorded a fault when it gives null, so a bad pointer yields one
// fault and not two.
Object* use(const void* pointer, Kind kind, std::string_view function) {
    Object* object = use(pointer, function);
    if (object != nullptr && object->kind != kind) {
        fault(std::string(function) + ": " + object->label + " is not a " + kindName(kind));
        return nullptr;
    }
    return object;
}

void retain(Object& object) {
    ++object.count;
}

void release(Object& object, std::string_view function) {
    // A constant at count 1 has just the framework's reference left, so releasing it is as wrong
    // as releasing a dead object. The count is left alone in both cases and cannot go below zero.
    if (!object.alive() || (object.constant && object.count == 1)) {
        fault(std::string(function.empty() ? "a container" : function) + ": " + object.label +
              " released once more than it was retained");
        return;
    }
    if (--object.count == 0) {
        // This can cascade: when the last reference to an array goes, a number held by that array
        // alone dies with it.
        dropHeld(object);
    }
}

const void* pointerOf(const Object& object) {
    return &object;
}

// Records no fault and also names dead objects, so callers can log a call before use() judges its
// arguments.
std::string nameOf(const void* pointer) {
    if (pointer == nullptr) {
        return "NULL";
    }
    auto it = world().byAddress.find(pointer);
    return it == world().byAddress.end() ? "unknown" : it->second->label;
}

void record(std::string call) {
    world().calls.push_back(std::move(call));
}

void fault(std::string what) {
    world().faults.push_back(std::move(what));
}

std::string numberTypeName(CFNumberType type) {
    // The order must follow the numeric values of CFNumberType, as the type is used as the index.
    // A value past the end prints as digits: 17 gives "17".
    static const char* const names[] = {
        "0",
        "kCFNumberSInt8Type",
        "kCFNumberSInt16Type",
        "kCFNumberSInt32Type",
        "kCFNumberSInt64Type",
        "kCFNumberFloat32Type",
        "kCFNumberFloat64Type",
        "kCFNumberCharType",
        "kCFNumberShortType",
        "kCFNumberIntType",
        "kCFNumberLongType",
        "kCFNumberLongLongType",
        "kCFNumberFloatType",
        "kCFNumberDoubleType",
        "kCFNumberCFIndexType",
        "kCFNumberNSIntegerType",
        "kCFNumberCGFloatType",
    };
    auto index = static_cast<std::size_t>(type);
    return index < std::size(names) ? names[index] : std::to_string(index);
}

namespace {

// What a storage type is, for conversions: an integer of `bytes` bytes, or a float of them.
struct Storage {
    bool isFloat;
    int bytes;
    // The fixed-size type that stands for all its aliases; a number built as kCFNumberIntType
    // reports kCFNumberSInt32Type.
    CFNumberType canonical;
};

// Long, CFIndex and NSInteger count as 8 bytes, as on 64-bit macOS. An unknown type gives nullopt,
// which CFNumberGetValue turns into a fault.
std::optional<Storage> storageOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return Storage{false, 1, kCFNumberSInt8Type};
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return Storage{false, 2, kCFNumberSInt16Type};
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return Storage{false, 4, kCFNumberSInt32Type};
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return Storage{false, 8, kCFNumberSInt64Type};
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return Storage{true, 4, kCFNumberFloat32Type};
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return Storage{true, 8, kCFNumberFloat64Type};
    }
    return std::nullopt;
}

// Writes a value in every case and returns whether it is exact. Reading 300 as 8 bits writes 44
// and returns false; reading 2.5 writes 2 and returns false. Infinities and NaN write 0 and return
// false.
template <typename Int>
bool writeInteger(const NumberValue& value, void* out) {
    Int converted = 0;
    bool exact = false;
    if (value.wide) {
        // A wide value keeps its low bits and stays marked inexact, so the largest 64-bit unsigned
        // value reads as -1 with a false result.
        converted = static_cast<Int>(value.unsignedValue);
    } else if (!value.isFloat) {
        converted = static_cast<Int>(value.integer);
        exact = std::in_range<Int>(value.integer);
    } else if (std::isfinite(value.real)) {
        // Saturated, so that no conversion is undefined; exact only for whole values in range.
        constexpr auto low = static_cast<double>(std::numeric_limits<Int>::min());
        // The bound is one past the maximum because that is a power of two and exact in a double,
        // whereas the 64-bit maximum itself is not. For 8 bits the bounds are -128 and 128, so
        // 127.9 truncates to 127 and still fits, though inexactly.
        constexpr auto pastHigh = -low;
        double truncated = std::trunc(value.real);
        if (truncated < low) {
            converted = std::numeric_limits<Int>::min();
        } else if (truncated >= pastHigh) {
            converted = std::numeric_limits<Int>::max();
        } else {
            converted = static_cast<Int>(truncated);
            exact = truncated == value.real;
        }
    }
    // Copies exactly the size of the requested type, so the caller's buffer needs that many bytes
    // but no particular alignment.
    std::memcpy(out, &converted, sizeof converted);
    return exact;
}

// The result is false when precision is lost: 16777217 read as a float writes 16777216 and returns
// false.
template <typename Real>
bool writeReal(const NumberValue& value, void* out) {
    Real converted = 0;
    bool exact = true;
    if (value.wide) {
        converted = static_cast<Real>(value.unsignedValue);
        exact =
            static_cast<long double>(converted) == static_cast<long double>(value.unsignedValue);
    } else if (!value.isFloat) {
        converted = static_cast<Real>(value.integer);
        exact = static_cast<long double>(converted) == static_cast<long double>(value.integer);
    } else {
        converted = static_cast<Real>(value.real);
        // NaN never equals itself, so it needs its own test to count as converted exactly.
        exact = std::isnan(value.real) || static_cast<double>(converted) == value.real;
    }
    std::memcpy(out, &converted, sizeof converted);
    return exact;
}

bool writeNumber(const NumberValue& value, const Storage& as, void* out) {
    if (as.isFloat) {
        return as.bytes == 4 ? writeReal<float>(value, out) : writeReal<double>(value, out);
    }
    switch (as.bytes) {
    case 1:
        return writeInteger<std::int8_t>(value, out);
    case 2:
        return writeInteger<std::int16_t>(value, out);
    case 4:
        return writeInteger<std::int32_t>(value, out);
    // Storage sizes come from storageOf, so what is left for the default is 8 bytes.
    default:
        return writeInteger<std::int64_t>(value, out);
    }
}

bool sameNumber(const NumberValue& a, const NumberValue& b) {
    // A wide value lies above the signed range, so it can equal nothing but another wide value.
    if (a.wide || b.wide) {
        return a.wide && b.wide && a.unsignedValue == b.unsignedValue;
    }
    if (!a.isFloat && !b.isFloat) {
        return a.integer == b.integer;
    }
    // An integer and a float are compared by value through long double, so 2 equals 2.0.
    auto asLong = [](const NumberValue& v) {
        return v.isFloat ? static_cast<long double>(v.real) : static_cast<long double>(v.integer);
    };
    return asLong(a) == asLong(b);
}

// Takes over the reference that make() created, without a retain; the count stays as it is.
Ref adopt(Object& object) {
    return Ref(pointerOf(object));
}

// A dead, null or unknown object here is a mistake in the test script itself, so it throws in
// addition to the fault that use() records.
Object& owned(const Ref& ref, std::string_view builder) {
    Object* object = use(ref.get(), builder);
    if (object == nullptr) {
        throw std::logic_error(std::string(builder) + ": not a live stand-in object");
    }
    return *object;
}

} // namespace
} // namespace detail

using namespace detail;

// ---- the test side ----

Ref& Ref::operator=(Ref&& other) noexcept {
    if (this != &other) {
        // The old reference moves into a local that gives it back at the end of the block, after
        // object_ already holds the new one.
        Ref gone(std::move(*this));
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

Ref::~Ref() {
    if (object_ == nullptr) {
        return;
    }
    // The address is looked up and not dereferenced, because after a reset the object may no
    // longer exist.
    auto it = world().byAddress.find(object_);
    if (it != world().byAddress.end()) {
        // The qualifier is needed: inside the class, plain release would find the member function
        // that hands the reference on.
        detail::release(*it->second, "the test script");
    }
}

void reset() {
    World& w = world();
    w.windowLists.clear(); // before the objects they refer to go
    w = World{};
    // Comes last because it enters the constants into the new world's address table.
    resetConstants();
}

// The type must be one that storageOf knows, as the result is read unchecked. Narrowing drops the
// high bits: 300 stored as kCFNumberSInt8Type becomes 44.
Ref integer(CFNumberType type, std::int64_t value) {
    auto storage = storageOf(type);
    Object& object = make(Kind::number);
    object.number.stored = storage->canonical;
    switch (storage->bytes) {
    case 1:
        object.number.integer = static_cast<std::int8_t>(value);
        break;
    case 2:
        object.number.integer = static_cast<std::int16_t>(value);
        break;
    case 4:
        object.number.integer = static_cast<std::int32_t>(value);
        break;
    default:
        object.number.integer = value;
    }
    if (storage->isFloat) {
        object.number.isFloat = true;
        // Works from the original value, not from the integer narrowed above. A 4-byte float
        // rounds it: 16777217 is stored as 16777216.
        object.number.real = storage->bytes == 4 ? static_cast<double>(static_cast<float>(value))
                                                 : static_cast<double>(value);
    }
    return adopt(object);
}

Ref real(CFNumberType type, double value) {
    auto storage = storageOf(type);
    if (!storage->isFloat) {
        // The cast drops the fraction toward zero, so 2.9 becomes 2 before integer() narrows it to
        // the type. The value must fit in 64 signed bits.
        return integer(type, static_cast<std::int64_t>(value));
    }
    Object& object = make(Kind::number);
    object.number.stored = storage->canonical;
    object.number.isFloat = true;
    object.number.real =
        storage->bytes == 4 ? static_cast<double>(static_cast<float>(value)) : value;
    return adopt(object);
}

Ref bigUnsigned(std::uint64_t value) {
    Object& object = make(Kind::number);
    // storageOf has no entry for this type, so code that passes the reported type straight back to
    // CFNumberGetValue gets a fault and false.
    object.number.stored = static_cast<CFNumberType>(17); // the private 128-bit storage
    object.number.wide = true;
    object.number.unsignedValue = value;
    return adopt(object);
}

Ref text(std::u16string units) {
    Object& object = make(Kind::string);
    object.units = std::move(units);
    return adopt(object);
}

Ref text(std::string_view ascii) {
    // Each char widens to one UTF-16 unit, which is correct for ASCII text only.
    return text(std::u16string(ascii.begin(), ascii.end()));
}

Ref boolean(bool value) {
    // Booleans are shared constants, so this adds a reference to the existing object where the
    // other builders make a new one.
    return retained(pointerOf(constant(value ? "kCFBooleanTrue" : "kCFBooleanFalse")));
}

Ref array(std::vector<Ref> items) {
    Object& object = make(Kind::array);
    for (Ref& item : items) {
        // The check comes before the item gives up its reference, so if it throws, the Ref still
        // owns the reference and returns it.
        Object* element = item.get() == nullptr ? nullptr : &owned(item, "array");
        // The reference passes from the Ref to the array with no change in count. If the Ref kept
        // it, both would give it back.
        item.release();
        // Null elements stay in items to keep the indexes right, but are left out of held, which
        // lists real references.
        object.items.push_back(element);
        if (element != nullptr) {
            object.held.push_back(element);
        }
    }
    return adopt(object);
}

Ref dictionary(std::vector<std::pair<Ref, Ref>> entries) {
    Object& object = make(Kind::dictionary);
    for (auto& [key, value] : entries) {
        Object& k = owned(key, "dictionary");
        Object& v = owned(value, "dictionary");
        key.release();
        value.release();
        // Entries keep the order given, and equal keys are not merged;
        // CFDictionaryGetKeysAndValues returns them in this same order.
        object.entries.emplace_back(&k, &v);
        object.held.push_back(&k);
        object.held.push_back(&v);
    }
    return adopt(object);
}

Ref retained(CFTypeRef pointer) {
    Object* object = use(pointer, "retained");
    if (object == nullptr) {
        throw std::logic_error("retained: not a live stand-in object");
    }
    // The added reference is the one the returned Ref gives back, so the caller's own references
    // are untouched.
    retain(*object);
    return Ref(pointer);
}

Ref labelled(std::string label, Ref object) {
    // Calls are recorded as finished text, so the new label appears only in calls made after this.
    owned(object, "labelled").label = std::move(label);
    return object;
}

std::vector<std::string> calls() {
    return world().calls;
}

std::vector<std::string> callsTo(std::vector<std::string_view> functions) {
    std::vector<std::string> chosen;
    for (const std::string& call : world().calls) {
        // The name is the part before the first parenthesis and must match in full, so a function
        // whose name merely begins the same is not picked up.
        std::string_view name(call.data(), call.find('('));
        if (std::find(functions.begin(), functions.end(), name) != functions.end()) {
            chosen.push_back(call);
        }
    }
    return chosen;
}

std::vector<std::string> faults() {
    return world().faults;
}

namespace {

// How many references each object's live holders account for.
std::map<const Object*, long> heldByOthers() {
    // An object held twice by the same holder counts twice, matching its two references.
    std::map<const Object*, long> held;
    auto count = [&](const Object& holder) {
        for (const Object* child : holder.held) {
            ++held[child];
        }
    };
    for (const auto& object : world().objects) {
        // A dead holder has already given its references back in dropHeld, so counting it would
        // expect too many.
        if (object->alive()) {
            count(*object);
        }
    }
    // The main run loop is a constant and so is not in the objects list, yet it holds the sources
    // added to it.
    count(mainRunLoop());
    return held;
}

void checkReferences(const Object& object, long heldElsewhere, std::vector<std::string>& found) {
    // A constant is allowed one extra for the framework's own reference. A number in one live
    // array with count 2 and no process hold has an expected count of 1, so one reference is
    // reported as never given back.
    long expected = heldElsewhere + object.processHolds + (object.constant ? 1 : 0);
    if (object.count > expected) {
        found.push_back(object.label + ": " + std::to_string(object.count - expected) +
                        " reference(s) never given back");
    } else if (object.count < expected) {
        found.push_back(object.label + ": " + std::to_string(expected - object.count) +
                        " reference(s) fewer than its holders own");
    }
}

} // namespace

// A Ref that a test still has in scope is not among the known holders, so its reference is listed
// as a leak; let such Refs go before calling this.
std::vector<std::string> leaks() {
    world().windowLists.clear();
    std::vector<std::string> found;
    auto held = heldByOthers();
    for (const auto& object : world().objects) {
        // A dead object is normally settled, but one the process was meant to keep must still be
        // checked: its count of 0 falls short of the 1 expected.
        if (object->alive() || object->processHolds > 0) {
            checkReferences(*object, held[object.get()], found);
        }
    }
    // Constants are missing from the objects list and are reached through the address table.
    for (const auto& [name, object] : world().byAddress) {
        if (object->constant) {
            checkReferences(*object, held[object], found);
        }
    }
    return found;
}

// Changes what leaks() expects, not the count itself; two calls for one object allow two
// references.
void holdForProcess(CFTypeRef pointer) {
    auto it = world().byAddress.find(pointer);
    if (it != world().byAddress.end()) {
        ++it->second->processHolds;
    }
}

// Gives 0 for a dead object and for an unknown pointer alike; released() is true for the dead one
// alone.
long retainCount(CFTypeRef pointer) {
    auto it = world().byAddress.find(pointer);
    return it == world().byAddress.end() ? 0 : it->second->count;
}

bool released(CFTypeRef pointer) {
    auto it = world().byAddress.find(pointer);
    return it != world().byAddress.end() && !it->second->alive();
}

std::string labelOf(CFTypeRef pointer) {
    return detail::nameOf(pointer);
}

} // namespace macos_standin

// ---- CoreFoundation ----

using namespace macos_standin::detail;

namespace {

// These ids must differ from one another, and CFGetTypeID must answer with the same value as the
// matching type's own function, since callers compare the two.
constexpr CFTypeID arrayTypeId = 19;
constexpr CFTypeID booleanTypeId = 21;
constexpr CFTypeID dictionaryTypeId = 18;
constexpr CFTypeID numberTypeId = 22;
constexpr CFTypeID stringTypeId = 7;
constexpr CFTypeID machPortTypeId = 35;
constexpr CFTypeID runLoopTypeId = 43;
constexpr CFTypeID runLoopSourceTypeId = 44;
constexpr CFTypeID eventTypeId = 270;

CFTypeID typeIdOf(Kind kind) {
    switch (kind) {
    case Kind::array:
        return arrayTypeId;
    case Kind::dictionary:
        return dictionaryTypeId;
    case Kind::number:
        return numberTypeId;
    case Kind::boolean:
        return booleanTypeId;
    case Kind::string:
        return stringTypeId;
    case Kind::machPort:
        return machPortTypeId;
    case Kind::runLoopSource:
        return runLoopSourceTypeId;
    case Kind::runLoop:
        return runLoopTypeId;
    case Kind::event:
        return eventTypeId;
    }
    return 0;
}

// Builds the text that callsTo() later splits at the parenthesis: the name CFArrayGetValueAtIndex
// with "array1" and "0" gives "CFArrayGetValueAtIndex(array1, 0)".
std::string call(std::string_view name, std::initializer_list<std::string> arguments) {
    std::string text(name);
    text += '(';
    bool first = true;
    for (const std::string& argument : arguments) {
        if (!first) {
            text += ", ";
        }
        text += argument;
        first = false;
    }
    return text + ')';
}

} // namespace

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue =
    static_cast<CFBooleanRef>(pointerOf(constant("kCFBooleanTrue")));
const CFBooleanRef kCFBooleanFalse =
    static_cast<CFBooleanRef>(pointerOf(constant("kCFBooleanFalse")));

CFTypeRef CFRetain(CFTypeRef cf) {
    record(call("CFRetain", {nameOf(cf)}));
    if (Object* object = use(cf, "CFRetain")) {
        retain(*object);
    }
    return cf;
}

void CFRelease(CFTypeRef cf) {
    record(call("CFRelease", {nameOf(cf)}));
    auto it = world().byAddress.find(cf);
    // Here use() serves just to record the null or unknown pointer. A dead object skips it and
    // goes to release(), so it is reported as released too often and not as used too late.
    if (cf == nullptr || it == world().byAddress.end()) {
        use(cf, "CFRelease");
        return;
    }
    release(*it->second, "CFRelease");
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    record(call("CFGetTypeID", {nameOf(cf)}));
    Object* object = use(cf, "CFGetTypeID");
    return object == nullptr ? 0 : typeIdOf(object->kind);
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    record(call("CFEqual", {nameOf(cf1), nameOf(cf2)}));
    // Both pointers are looked up before either result is tested, so two bad arguments give two
    // faults.
    Object* a = use(cf1, "CFEqual");
    Object* b = use(cf2, "CFEqual");
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if (a == b) {
        return true;
    }
    if (a->kind != b->kind) {
        return false;
    }
    if (a->kind == Kind::string) {
        return a->units == b->units;
    }
    if (a->kind == Kind::number) {
        return sameNumber(a->number, b->number);
    }
    // Arrays, dictionaries and the remaining kinds are equal only when they are the same object;
    // their contents are not compared.
    return false;
}

// The type id functions take no object and leave no entry in the call record.
CFTypeID CFArrayGetTypeID(void) {
    return arrayTypeId;
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    record(call("CFArrayGetCount", {nameOf(theArray)}));
    Object* object = use(theArray, Kind::array, "CFArrayGetCount");
    return object == nullptr ? 0 : static_cast<CFIndex>(object->items.size());
}

// The element is returned without a retain, so the caller must not release it unless it retains it
// first. A null result without a fault means the array really holds a null there.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    record(call("CFArrayGetValueAtIndex", {nameOf(theArray), std::to_string(idx)}));
    Object* object = use(theArray, Kind::array, "CFArrayGetValueAtIndex");
    if (object == nullptr) {
        return nullptr;
    }
    if (idx < 0 || static_cast<std::size_t>(idx) >= object->items.size()) {
        fault("CFArrayGetValueAtIndex: index " + std::to_string(idx) + " outside " + object->label);
        return nullptr;
    }
    Object* item = object->items[static_cast<std::size_t>(idx)];
    return item == nullptr ? nullptr : pointerOf(*item);
}

CFTypeID CFDictionaryGetTypeID(void) {
    return dictionaryTypeId;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    record(call("CFDictionaryGetCount", {nameOf(theDict)}));
    Object* object = use(theDict, Kind::dictionary, "CFDictionaryGetCount");
    return object == nullptr ? 0 : static_cast<CFIndex>(object->entries.size());
}

// Each buffer that is not null needs room for as many pointers as CFDictionaryGetCount reports.
// The pointers are borrowed, not retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    record(call("CFDictionaryGetKeysAndValues", {nameOf(theDict)}));
    Object* object = use(theDict, Kind::dictionary, "CFDictionaryGetKeysAndValues");
    if (object == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < object->entries.size(); ++i) {
        if (keys != nullptr) {
            keys[i] = pointerOf(*object->entries[i].first);
        }
        if (values != nullptr) {
            values[i] = pointerOf(*object->entries[i].second);
        }
    }
}

CFTypeID CFBooleanGetTypeID(void) {
    return booleanTypeId;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    record(call("CFBooleanGetValue", {nameOf(boolean)}));
    Object* object = use(boolean, Kind::boolean, "CFBooleanGetValue");
    return object != nullptr && object->truth;
}

CFTypeID CFNumberGetTypeID(void) {
    return numberTypeId;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    record(call("CFNumberGetType", {nameOf(number)}));
    Object* object = use(number, Kind::number, "CFNumberGetType");
    // A bad object answers with a valid type, so the caller can carry on after the fault.
    return object == nullptr ? kCFNumberSInt64Type : object->number.stored;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    record(call("CFNumberIsFloatType", {nameOf(number)}));
    Object* object = use(number, Kind::number, "CFNumberIsFloatType");
    return object != nullptr && object->number.isFloat;
}

// A false result can still have written the buffer: a lossy conversion stores its nearest or
// truncated value, while a bad object or unknown type leaves the buffer untouched.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    record(call("CFNumberGetValue", {nameOf(number), numberTypeName(theType)}));
    Object* object = use(number, Kind::number, "CFNumberGetValue");
    auto storage = storageOf(theType);
    if (!storage) {
        fault("CFNumberGetValue: no such number type " + std::to_string(theType));
        return false;
    }
    if (object == nullptr || valuePtr == nullptr) {
        return false;
    }
    return writeNumber(object->number, *storage, valuePtr);
}

CFTypeID CFStringGetTypeID(void) {
    return stringTypeId;
}

// Counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
CFIndex CFStringGetLength(CFStringRef theString) {
    record(call("CFStringGetLength", {nameOf(theString)}));
    Object* object = use(theString, Kind::string, "CFStringGetLength");
    return object == nullptr ? 0 : static_cast<CFIndex>(object->units.size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    record(call("CFStringGetCharacters",
                {nameOf(theString), "{" + std::to_string(range.location) + ", " +
                                        std::to_string(range.length) + "}"}));
    Object* object = use(theString, Kind::string, "CFStringGetCharacters");
    if (object == nullptr) {
        return;
    }
    auto size = static_cast<CFIndex>(object->units.size());
    // Subtracting avoids the overflow that adding location and length could cause. With 5 units,
    // location 3 and length 3, the 3 exceeds the 2 units left and is a fault.
    if (range.location < 0 || range.length < 0 || range.location > size ||
        range.length > size - range.location) {
        fault("CFStringGetCharacters: range outside " + object->label);
        return;
    }
    // An empty range never touches the buffer, so a null buffer is accepted with it.
    if (range.length > 0) {
        std::memcpy(buffer, object->units.data() + range.location,
                    static_cast<std::size_t>(range.length) * sizeof(UniChar));
    }
}
