// The stand-in's audio objects, read through the two CoreAudio property calls, and the
// kernel's answers to sysctlbyname.

#include "world.hpp"

#include <cerrno>
#include <cstring>
#include <sys/sysctl.h>

namespace macos_standin {
namespace {

using namespace detail;

constexpr OSStatus badObject = 0x216F626A; // '!obj'

// Spells a four-character code as text, highest byte first: 0x216F626A yields 0x21, 0x6F, 0x62,
// 0x6A, which reads "!obj".
std::string code(std::uint32_t value) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += static_cast<char>((value >> shift) & 0xFF);
    }
    return text;
}

// The property calls log their arguments before checking them, so a null address must be printable
// too.
std::string addressText(const AudioObjectPropertyAddress* address) {
    if (address == nullptr) {
        return "NULL";
    }
    return "{" + code(address->mSelector) + ", " + code(address->mScope) + ", " +
           std::to_string(address->mElement) + "}";
}

std::string qualifierText(UInt32 size, const void* data) {
    return std::to_string(size) + ", " + (data == nullptr ? "NULL" : "qualifier");
}

// Lays the values out in host byte order, as a reader's buffer would hold them; three values give
// 12 bytes. The empty case is skipped because data() may then be null, which memcpy does not
// accept even for zero bytes.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

Property& property(AudioObjectID object, AudioObjectPropertySelector selector,
                   AudioObjectPropertyScope scope) {
    // operator[] creates a missing entry, so the setters can run in any order on one property,
    // each changing only its own fields.
    return world().properties[{object, selector, scope}];
}

// The property a read names; its element must be the main one (0), the only one scripted.
Property* find(AudioObjectID object, const AudioObjectPropertyAddress* address, OSStatus& status) {
    // An object is known once any property is scripted for it, which separates the two errors.
    // With only object 5 scripted, a read of object 6 gives badObject, while an unscripted
    // selector on 5 gives unknownProperty.
    bool known = false;
    for (const auto& [key, value] : world().properties) {
        known = known || key.object == object;
    }
    if (!known) {
        status = badObject;
        return nullptr;
    }
    auto it = world().properties.find({object, address->mSelector, address->mScope});
    if (it == world().properties.end() || address->mElement != 0) {
        status = unknownProperty;
        return nullptr;
    }
    return &it->second;
}

} // namespace

void setProperty(AudioObjectID object, AudioObjectPropertySelector selector,
                 AudioObjectPropertyScope scope, std::vector<std::uint8_t> bytes) {
    // Only the bytes change; a failure status set earlier stays in place and still takes
    // precedence over them.
    property(object, selector, scope).bytes = std::move(bytes);
}

void setList(AudioObjectID object, AudioObjectPropertySelector selector,
             AudioObjectPropertyScope scope, const std::vector<std::uint32_t>& values) {
    setProperty(object, selector, scope, bytesOf(values));
}

void failProperty(AudioObjectID object, AudioObjectPropertySelector selector,
                  AudioObjectPropertyScope scope, OSStatus status) {
    Property& failing = property(object, selector, scope);
    failing.sizeStatus = status;
    failing.dataStatus = status;
}

void failData(AudioObjectID object, AudioObjectPropertySelector selector,
              AudioObjectPropertyScope scope, OSStatus status) {
    // sizeStatus is left alone, so a caller can get through the size read and then fail on the
    // data read.
    property(object, selector, scope).dataStatus = status;
}

void changeAfterSizeRead(AudioObjectID object, AudioObjectPropertySelector selector,
                         AudioObjectPropertyScope scope, const std::vector<std::uint32_t>& values) {
    // Held back until the next successful size read, so the caller sizes its buffer for the old
    // list. With two values stored and three given here, that read reports 8 bytes; a data read
    // offering 8 then meets 12 and returns badPropertySize.
    property(object, selector, scope).afterSizeRead = bytesOf(values);
}

void setSysctl(std::string name, std::string value) {
    // The whole entry is replaced, so this clears an earlier failSysctl. The string is served at
    // its exact size with no terminator added, so a value that needs a trailing NUL must contain
    // it.
    world().sysctls[std::move(name)] = {std::move(value), 0};
}

void failSysctl(std::string name, int error) {
    world().sysctls[std::move(name)] = {{}, error};
}

} // namespace macos_standin

using namespace macos_standin::detail;

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID,
                                        const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize, const void* inQualifierData,
                                        UInt32* outDataSize) {
    // Recorded ahead of every check, so calls that fail appear in the log as well.
    record("AudioObjectGetPropertyDataSize(" + std::to_string(inObjectID) + ", " +
           macos_standin::addressText(inAddress) + ", " +
           macos_standin::qualifierText(inQualifierDataSize, inQualifierData) + ")");
    if (inAddress == nullptr || outDataSize == nullptr) {
        fault("AudioObjectGetPropertyDataSize: NULL address or size");
        return macos_standin::unknownProperty;
    }
    OSStatus status = 0;
    Property* found = macos_standin::find(inObjectID, inAddress, status);
    if (found == nullptr) {
        return status;
    }
    if (found->sizeStatus != 0) {
        return found->sizeStatus;
    }
    *outDataSize = static_cast<UInt32>(found->bytes.size());
    // Swapped in only after the old size has been reported, otherwise the caller would see the new
    // one. std::exchange empties the slot, so the change happens once and later size reads report
    // the new list.
    if (found->afterSizeRead) {
        found->bytes = *std::exchange(found->afterSizeRead, std::nullopt);
    }
    return 0;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32* ioDataSize, void* outData) {
    record("AudioObjectGetPropertyData(" + std::to_string(inObjectID) + ", " +
           macos_standin::addressText(inAddress) + ", " +
           macos_standin::qualifierText(inQualifierDataSize, inQualifierData) + ", " +
           (ioDataSize == nullptr ? "NULL" : std::to_string(*ioDataSize) + " bytes") + ")");
    if (inAddress == nullptr || ioDataSize == nullptr || outData == nullptr) {
        fault("AudioObjectGetPropertyData: NULL address, size or buffer");
        return macos_standin::unknownProperty;
    }
    OSStatus status = 0;
    Property* found = macos_standin::find(inObjectID, inAddress, status);
    if (found == nullptr) {
        return status;
    }
    // A scripted failure is returned before the room is compared, and leaves both the buffer and
    // *ioDataSize untouched.
    if (found->dataStatus != 0) {
        return found->dataStatus;
    }
    // A value that no longer fits the room offered (the list grew since its size was read).
    if (found->bytes.size() > *ioDataSize) {
        return macos_standin::badPropertySize;
    }
    // An empty value still succeeds and reports 0 bytes; the guard keeps a possibly null data()
    // away from memcpy.
    if (!found->bytes.empty()) {
        std::memcpy(outData, found->bytes.data(), found->bytes.size());
    }
    *ioDataSize = static_cast<UInt32>(found->bytes.size());
    return 0;
}

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen) {
    // name becomes a std::string here, so it must not be null. A new value is only logged and
    // never alters the scripted one.
    record(std::string("sysctlbyname(\"") + name + "\", " + (oldp == nullptr ? "NULL" : "buffer") +
           ", " + (oldlenp == nullptr ? "NULL" : std::to_string(*oldlenp)) + ", " +
           (newp == nullptr ? "NULL" : "new value") + ", " + std::to_string(newlen) + ")");
    auto it = world().sysctls.find(name);
    if (it == world().sysctls.end()) {
        errno = ENOENT;
        return -1;
    }
    if (it->second.error != 0) {
        errno = it->second.error;
        return -1;
    }
    const std::string& value = it->second.value;
    if (oldlenp == nullptr) {
        fault("sysctlbyname: no length");
        errno = EINVAL;
        return -1;
    }
    // A null buffer asks for the size alone, letting the caller allocate before a second call.
    if (oldp == nullptr) {
        *oldlenp = value.size();
        return 0;
    }
    // Like the kernel: too little room fails, and the room is filled as far as it goes.
    std::size_t room = *oldlenp;
    // With room for 4 and a 6-byte value, 4 bytes are copied, then the call returns -1 with ENOMEM
    // and *oldlenp still says 4.
    std::memcpy(oldp, value.data(), std::min(room, value.size()));
    if (value.size() > room) {
        errno = ENOMEM;
        return -1;
    }
    *oldlenp = value.size();
    return 0;
}
