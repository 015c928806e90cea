#include "bus_dbus.hpp"

#include <cstdint>
#include <deque>
#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <utility>

namespace focusline::dbus {
namespace {

template <typename Function>
Function* symbol(void* library, const char* name) {
    return reinterpret_cast<Function*>(::dlsym(library, name));
}

// The sd-bus functions used, looked up in the library loaded at run time.
struct SdBus {
    decltype(sd_bus_open_user)* openUser = nullptr;
    decltype(sd_bus_close_unref)* closeUnref = nullptr;
    decltype(sd_bus_is_ready)* isReady = nullptr;
    decltype(sd_bus_get_unique_name)* uniqueName = nullptr;
    decltype(sd_bus_process)* process = nullptr;
    decltype(sd_bus_wait)* wait = nullptr;
    decltype(sd_bus_call_async)* callAsync = nullptr;
    decltype(sd_bus_add_filter)* addFilter = nullptr;
    decltype(sd_bus_slot_unref)* slotUnref = nullptr;
    decltype(sd_bus_message_new_method_call)* newMethodCall = nullptr;
    decltype(sd_bus_message_set_auto_start)* setAutoStart = nullptr;
    decltype(sd_bus_message_append_basic)* appendBasic = nullptr;
    decltype(sd_bus_message_unref)* messageUnref = nullptr;
    decltype(sd_bus_message_get_type)* messageType = nullptr;
    decltype(sd_bus_message_get_path)* messagePath = nullptr;
    decltype(sd_bus_message_get_interface)* messageInterface = nullptr;
    decltype(sd_bus_message_get_member)* messageMember = nullptr;
    decltype(sd_bus_message_peek_type)* peekType = nullptr;
    decltype(sd_bus_message_read_basic)* readBasic = nullptr;
    decltype(sd_bus_message_skip)* skip = nullptr;
    decltype(sd_bus_reply_method_return)* replyReturn = nullptr;

    bool load();
};

bool SdBus::load() {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    openUser = symbol<decltype(sd_bus_open_user)>(library, "sd_bus_open_user");
    closeUnref = symbol<decltype(sd_bus_close_unref)>(library, "sd_bus_close_unref");
    isReady = symbol<decltype(sd_bus_is_ready)>(library, "sd_bus_is_ready");
    uniqueName = symbol<decltype(sd_bus_get_unique_name)>(library, "sd_bus_get_unique_name");
    process = symbol<decltype(sd_bus_process)>(library, "sd_bus_process");
    wait = symbol<decltype(sd_bus_wait)>(library, "sd_bus_wait");
    callAsync = symbol<decltype(sd_bus_call_async)>(library, "sd_bus_call_async");
    addFilter = symbol<decltype(sd_bus_add_filter)>(library, "sd_bus_add_filter");
    slotUnref = symbol<decltype(sd_bus_slot_unref)>(library, "sd_bus_slot_unref");
    newMethodCall =
        symbol<decltype(sd_bus_message_new_method_call)>(library, "sd_bus_message_new_method_call");
    setAutoStart =
        symbol<decltype(sd_bus_message_set_auto_start)>(library, "sd_bus_message_set_auto_start");
    appendBasic =
        symbol<decltype(sd_bus_message_append_basic)>(library, "sd_bus_message_append_basic");
    messageUnref = symbol<decltype(sd_bus_message_unref)>(library, "sd_bus_message_unref");
    messageType = symbol<decltype(sd_bus_message_get_type)>(library, "sd_bus_message_get_type");
    messagePath = symbol<decltype(sd_bus_message_get_path)>(library, "sd_bus_message_get_path");
    messageInterface =
        symbol<decltype(sd_bus_message_get_interface)>(library, "sd_bus_message_get_interface");
    messageMember =
        symbol<decltype(sd_bus_message_get_member)>(library, "sd_bus_message_get_member");
    peekType = symbol<decltype(sd_bus_message_peek_type)>(library, "sd_bus_message_peek_type");
    readBasic = symbol<decltype(sd_bus_message_read_basic)>(library, "sd_bus_message_read_basic");
    skip = symbol<decltype(sd_bus_message_skip)>(library, "sd_bus_message_skip");
    replyReturn =
        symbol<decltype(sd_bus_reply_method_return)>(library, "sd_bus_reply_method_return");
    return openUser && closeUnref && isReady && uniqueName && process && wait && callAsync &&
           addFilter && slotUnref && newMethodCall && setAutoStart && appendBasic && messageUnref &&
           messageType && messagePath && messageInterface && messageMember && peekType &&
           readBasic && skip && replyReturn;
}

// Loaded once for the run; nothing when libsystemd is missing or lacks a function.
const SdBus* library() {
    static const SdBus* loaded = [] {
        static SdBus table;
        return table.load() ? &table : nullptr;
    }();
    return loaded;
}

bool same(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::string_view(a) == b;
}

} // namespace

struct Bus::State {
    const SdBus& sd;
    sd_bus* bus = nullptr;
    // Each call's slot and reply; a deque, so the addresses handed to sd-bus stay valid.
    struct Call {
        State* state = nullptr;
        sd_bus_slot* slot = nullptr;
        Reply reply;
    };
    std::deque<Call> calls;
    sd_bus_slot* filter = nullptr;
    const char* acceptPath = nullptr;
    const char* acceptInterface = nullptr;
    const char* acceptMember = nullptr;
    std::optional<Fields> accepted;

    explicit State(const SdBus& library) : sd(library) {}
    ~State() {
        for (auto& call : calls) {
            if (call.slot != nullptr) {
                sd.slotUnref(call.slot);
            }
        }
        if (filter != nullptr) {
            sd.slotUnref(filter);
        }
        // Closed without flushing: a flush would wait on the peer without a deadline.
        sd.closeUnref(bus);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The top-level values of a message, each basic one read, the others skipped.
    Fields fieldsOf(sd_bus_message* message) const {
        Fields fields;
        for (;;) {
            char type = 0;
            const char* contents = nullptr;
            if (sd.peekType(message, &type, &contents) <= 0) {
                return fields;
            }
            bool read = false;
            switch (type) {
            case SD_BUS_TYPE_STRING:
            case SD_BUS_TYPE_OBJECT_PATH:
            case SD_BUS_TYPE_SIGNATURE: {
                const char* text = nullptr;
                read = sd.readBasic(message, type, &text) > 0 && text != nullptr;
                if (read) {
                    fields.emplace_back(std::string(text));
                }
                break;
            }
            case SD_BUS_TYPE_BOOLEAN: {
                int flag = 0;
                read = sd.readBasic(message, type, &flag) > 0;
                if (read) {
                    fields.emplace_back(flag != 0);
                }
                break;
            }
            case SD_BUS_TYPE_BYTE:
                read = readInteger<std::uint8_t>(message, type, fields);
                break;
            case SD_BUS_TYPE_INT16:
                read = readInteger<std::int16_t>(message, type, fields);
                break;
            case SD_BUS_TYPE_UINT16:
                read = readInteger<std::uint16_t>(message, type, fields);
                break;
            case SD_BUS_TYPE_INT32:
                read = readInteger<std::int32_t>(message, type, fields);
                break;
            case SD_BUS_TYPE_UINT32:
                read = readInteger<std::uint32_t>(message, type, fields);
                break;
            case SD_BUS_TYPE_INT64:
                read = readInteger<std::int64_t>(message, type, fields);
                break;
            default:
                read = sd.skip(message, nullptr) > 0;
                if (read) {
                    fields.emplace_back(OtherField{});
                }
                break;
            }
            if (!read) {
                return fields;
            }
        }
    }

    template <typename Integer>
    bool readInteger(sd_bus_message* message, char type, Fields& fields) const {
        Integer value{};
        if (sd.readBasic(message, type, &value) <= 0) {
            return false;
        }
        fields.emplace_back(static_cast<std::int64_t>(value));
        return true;
    }
};

namespace {

// No exception may unwind through sd-bus: a reply that cannot be kept counts as failed.
int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto& call = *static_cast<Bus::State::Call*>(userdata);
    try {
        std::uint8_t type = 0;
        call.state->sd.messageType(message, &type);
        if (type == SD_BUS_MESSAGE_METHOD_RETURN) {
            call.reply.fields = call.state->fieldsOf(message);
            call.reply.state = Reply::State::returned;
        } else {
            call.reply.state = Reply::State::failed;
        }
    } catch (...) {
        call.reply.fields.clear();
        call.reply.state = Reply::State::failed;
    }
    return 1;
}

int onMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto& state = *static_cast<Bus::State*>(userdata);
    const auto& sd = state.sd;
    std::uint8_t type = 0;
    if (state.acceptMember == nullptr || sd.messageType(message, &type) < 0 ||
        type != SD_BUS_MESSAGE_METHOD_CALL || !same(sd.messagePath(message), state.acceptPath) ||
        !same(sd.messageInterface(message), state.acceptInterface) ||
        !same(sd.messageMember(message), state.acceptMember)) {
        return 0;
    }
    try {
        if (!state.accepted) {
            state.accepted = state.fieldsOf(message);
        }
    } catch (...) {
        state.accepted = Fields{};
    }
    sd.replyReturn(message, nullptr);
    return 1;
}

} // namespace

Bus::Bus(std::unique_ptr<State> state) : state_(std::move(state)) {}

Bus::~Bus() = default;

std::unique_ptr<Bus> Bus::session() {
    const SdBus* sd = library();
    if (sd == nullptr) {
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (sd->openUser(&bus) < 0 || bus == nullptr) {
        return nullptr;
    }
    auto state = std::make_unique<State>(*sd);
    state->bus = bus;
    return std::unique_ptr<Bus>(new Bus(std::move(state)));
}

std::optional<std::string> Bus::uniqueName(Deadline deadline) {
    auto& s = *state_;
    if (!runUntil([&] { return s.sd.isReady(s.bus) != 0; }, deadline) || s.sd.isReady(s.bus) <= 0) {
        return std::nullopt;
    }
    const char* name = nullptr;
    if (s.sd.uniqueName(s.bus, &name) < 0 || name == nullptr) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<std::size_t> Bus::call(const Target& target, const std::vector<std::string>& args) {
    auto& s = *state_;
    sd_bus_message* message = nullptr;
    if (s.sd.newMethodCall(s.bus, &message, target.destination, target.path, target.interface,
                           target.member) < 0) {
        return std::nullopt;
    }
    bool built = s.sd.setAutoStart(message, 0) >= 0;
    for (const auto& arg : args) {
        built = built && s.sd.appendBasic(message, SD_BUS_TYPE_STRING, arg.c_str()) >= 0;
    }
    auto& call = s.calls.emplace_back();
    call.state = &s;
    // The library's own timeout is left at its default: the caller's deadline ends the wait.
    bool sent = built && s.sd.callAsync(s.bus, &call.slot, message, onReply, &call, 0) >= 0;
    s.sd.messageUnref(message);
    if (!sent) {
        s.calls.pop_back();
        return std::nullopt;
    }
    return s.calls.size() - 1;
}

const Reply& Bus::reply(std::size_t call) const {
    return state_->calls.at(call).reply;
}

void Bus::accept(const char* path, const char* interface, const char* member) {
    auto& s = *state_;
    if (s.filter == nullptr && s.sd.addFilter(s.bus, &s.filter, onMessage, &s) < 0) {
        s.filter = nullptr;
        return;
    }
    s.acceptPath = path;
    s.acceptInterface = interface;
    s.acceptMember = member;
}

const std::optional<Fields>& Bus::accepted() const {
    return state_->accepted;
}

bool Bus::runUntil(const std::function<bool()>& done, Deadline deadline) {
    auto& s = *state_;
    for (;;) {
        if (done()) {
            return true;
        }
        int processed = s.sd.process(s.bus, nullptr);
        if (processed < 0) {
            return false;
        }
        if (processed > 0) {
            continue;
        }
        if (done()) {
            return true;
        }
        auto left = std::chrono::ceil<std::chrono::microseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (s.sd.wait(s.bus, static_cast<std::uint64_t>(left.count())) < 0) {
            return false;
        }
    }
}

} // namespace focusline::dbus
