// Arbitrary bytes as a bus would send them to focusline's own client: the answer to the
// greeting, then messages one after another, each read once it is complete, as the client
// reads them. The reader must keep its promises about what it returns (the fields a message of
// each kind must carry, no more values than the signature names, a length within the bound),
// and a call it reads, written again with the same names and text arguments, must read back
// the same.

#include "message_dbus.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace focusline::dbus;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check(const Message& message, std::size_t length) {
    require(message.type != 0 && message.serial != 0);
    require(message.signature.size() <= 255 && message.body.size() <= message.signature.size());
    require(length >= fixedHeaderSize && length <= messageLimit);
    if (message.is(MessageType::methodCall)) {
        require(!message.path.empty() && !message.member.empty());
    }
    if (message.is(MessageType::methodReturn) || message.is(MessageType::error)) {
        require(message.replySerial && *message.replySerial != 0);
    }
    if (message.is(MessageType::error)) {
        require(!message.errorName.empty());
    }
    if (message.is(MessageType::signal)) {
        require(!message.path.empty() && !message.interface.empty() && !message.member.empty());
    }
}

// A call whose body is all strings is written again: what reads back is the same call, unless
// the writer refused it for text the format does not allow.
void rewrite(const Message& message) {
    if (!message.is(MessageType::methodCall) || message.destination.empty() ||
        message.signature != std::string(message.body.size(), 's')) {
        return;
    }
    std::vector<std::string> args;
    for (const auto& field : message.body) {
        args.push_back(std::get<std::string>(field));
    }
    const CallTarget target{message.destination, message.path, message.interface, message.member};
    auto written = methodCall(message.serial, target, args, message.flags);
    if (!written) {
        return;
    }
    auto again = readMessage(*written);
    require(again.has_value());
    require(again->serial == message.serial && again->flags == message.flags);
    require(again->destination == message.destination && again->path == message.path &&
            again->interface == message.interface && again->member == message.member);
    require(again->body == message.body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    auto answer = readAuthReply(stream);
    if (answer.state != AuthReply::State::accepted) {
        return 0;
    }
    require(answer.length <= stream.size() && answer.guid.size() == 32);
    stream.remove_prefix(answer.length);
    while (stream.size() >= fixedHeaderSize) {
        auto length = messageLength(stream);
        if (!length) {
            return 0;
        }
        if (*length > stream.size()) {
            return 0; // the rest has not come yet
        }
        auto message = readMessage(stream.substr(0, *length));
        if (!message) {
            return 0;
        }
        check(*message, *length);
        rewrite(*message);
        stream.remove_prefix(*length);
    }
    return 0;
}
