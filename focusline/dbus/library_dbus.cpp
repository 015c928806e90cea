#include "library_dbus.hpp"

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
    decltype(sd_bus_new)* newBus = nullptr;
    decltype(sd_bus_set_address)* setAddress = nullptr;
    decltype(sd_bus_set_bus_client)* setBusClient = nullptr;
    decltype(sd_bus_start)* start = nullptr;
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
    newBus = symbol<decltype(sd_bus_new)>(library, "sd_bus_new");
    setAddress = symbol<decltype(sd_bus_set_address)>(library, "sd_bus_set_address");
    setBusClient = symbol<decltype(sd_bus_set_bus_client)>(library, "sd_bus_set_bus_client");
    start = symbol<decltype(sd_bus_start)>(library, "sd_bus_start");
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
    return newBus && setAddress && setBusClient && start && closeUnref && isReady && uniqueName &&
           process && wait && callAsync && addFilter && slotUnref && newMethodCall &&
           setAutoStart && appendBasic && messageUnref && messageType && messagePath &&
           messageInterface && messageMember && peekType && readBasic && skip && replyReturn;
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

class LibraryConnection final : public Connection {
public:
    // Each call's slot and reply; a deque, so the addresses handed to sd-bus stay valid.
    struct Call {
        LibraryConnection* connection = nullptr;
        sd_bus_slot* slot = nullptr;
        Reply reply;
    };

    LibraryConnection(const SdBus& library, sd_bus* bus) : sd_(library), bus_(bus) {}
    ~LibraryConnection() override {
        for (auto& call : calls_) {
            if (call.slot != nullptr) {
                sd_.slotUnref(call.slot);
            }
        }
        if (filter_ != nullptr) {
            sd_.slotUnref(filter_);
        }
        // Closed without flushing: a flush would wait on the peer without a deadline.
        sd_.closeUnref(bus_);
    }

    std::optional<std::string> uniqueName() override {
        const char* name = nullptr;
        if (sd_.isReady(bus_) <= 0 || sd_.uniqueName(bus_, &name) < 0 || name == nullptr) {
            return std::nullopt;
        }
        return std::string(name);
    }

    std::optional<std::size_t> call(const Target& target,
                                    const std::vector<std::string>& args) override {
        sd_bus_message* message = nullptr;
        if (sd_.newMethodCall(bus_, &message, target.destination, target.path, target.interface,
                              target.member) < 0) {
            return std::nullopt;
        }
        bool built = sd_.setAutoStart(message, 0) >= 0;
        for (const auto& arg : args) {
            built = built && sd_.appendBasic(message, SD_BUS_TYPE_STRING, arg.c_str()) >= 0;
        }
        auto& call = calls_.emplace_back();
        call.connection = this;
        // The library's own timeout is left at its default: the caller's deadline ends the wait.
        bool sent = built && sd_.callAsync(bus_, &call.slot, message, onReply, &call, 0) >= 0;
        sd_.messageUnref(message);
        if (!sent) {
            calls_.pop_back();
            return std::nullopt;
        }
        return calls_.size() - 1;
    }

    const Reply& reply(std::size_t call) const override { return calls_.at(call).reply; }

    void accept(const char* path, const char* interface, const char* member) override {
        if (filter_ == nullptr && sd_.addFilter(bus_, &filter_, onMessage, this) < 0) {
            filter_ = nullptr;
            return;
        }
        acceptPath_ = path;
        acceptInterface_ = interface;
        acceptMember_ = member;
    }

    const std::optional<Fields>& accepted() const override { return accepted_; }

    bool runUntil(const std::function<bool()>& done, Deadline deadline) override {
        for (;;) {
            if (done()) {
                return true;
            }
            int processed = sd_.process(bus_, nullptr);
            if (processed < 0) {
                return false;
            }
            if (processed > 0) {
                continue;
            }
            if (done()) {
                return true;
            }
            auto left = std::chrono::ceil<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (sd_.wait(bus_, static_cast<std::uint64_t>(left.count())) < 0) {
                return false;
            }
        }
    }

private:
    // The top-level values of a message, each basic one read, the others skipped.
    Fields fieldsOf(sd_bus_message* message) const {
        Fields fields;
        for (;;) {
            char type = 0;
            const char* contents = nullptr;
            if (sd_.peekType(message, &type, &contents) <= 0) {
                return fields;
            }
            bool read = false;
            switch (type) {
            case SD_BUS_TYPE_STRING:
            case SD_BUS_TYPE_OBJECT_PATH:
            case SD_BUS_TYPE_SIGNATURE: {
                const char* text = nullptr;
                read = sd_.readBasic(message, type, &text) > 0 && text != nullptr;
                if (read) {
                    fields.emplace_back(std::string(text));
                }
                break;
            }
            case SD_BUS_TYPE_BOOLEAN: {
                int flag = 0;
                read = sd_.readBasic(message, type, &flag) > 0;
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
                read = sd_.skip(message, nullptr) > 0;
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
        if (sd_.readBasic(message, type, &value) <= 0) {
            return false;
        }
        fields.emplace_back(static_cast<std::int64_t>(value));
        return true;
    }

    // No exception may unwind through sd-bus: a reply that cannot be kept counts as failed.
    static int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& call = *static_cast<Call*>(userdata);
        try {
            std::uint8_t type = 0;
            call.connection->sd_.messageType(message, &type);
            if (type == SD_BUS_MESSAGE_METHOD_RETURN) {
                call.reply.fields = call.connection->fieldsOf(message);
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

    static int onMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<LibraryConnection*>(userdata);
        const auto& sd = self.sd_;
        std::uint8_t type = 0;
        if (self.acceptMember_ == nullptr || sd.messageType(message, &type) < 0 ||
            type != SD_BUS_MESSAGE_METHOD_CALL ||
            !same(sd.messagePath(message), self.acceptPath_) ||
            !same(sd.messageInterface(message), self.acceptInterface_) ||
            !same(sd.messageMember(message), self.acceptMember_)) {
            return 0;
        }
        try {
            if (!self.accepted_) {
                self.accepted_ = self.fieldsOf(message);
            }
        } catch (...) {
            self.accepted_ = Fields{};
        }
        sd.replyReturn(message, nullptr);
        return 1;
    }

    const SdBus& sd_;
    sd_bus* bus_;
    std::deque<Call> calls_;
    sd_bus_slot* filter_ = nullptr;
    const char* acceptPath_ = nullptr;
    const char* acceptInterface_ = nullptr;
    const char* acceptMember_ = nullptr;
    std::optional<Fields> accepted_;
};

} // namespace

std::unique_ptr<Connection> connectLibrary(const std::string& address) {
    const SdBus* sd = library();
    if (sd == nullptr) {
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (sd->newBus(&bus) < 0 || bus == nullptr) {
        return nullptr;
    }
    // A client of a message bus: it says Hello, then awaits its name.
    if (sd->setAddress(bus, address.c_str()) < 0 || sd->setBusClient(bus, 1) < 0 ||
        sd->start(bus) < 0) {
        sd->closeUnref(bus);
        return nullptr;
    }
    return std::make_unique<LibraryConnection>(*sd, bus);
}

} // namespace focusline::dbus
