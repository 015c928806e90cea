#include "session_user.hpp"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char* sessionUser = "nobody";

bool asRoot() {
    return ::geteuid() == 0;
}

const passwd& sessionAccount() {
    const passwd* user = ::getpwnam(sessionUser);
    if (user == nullptr) {
        throw std::runtime_error(std::string("no user ") + sessionUser);
    }
    return *user;
}

} // namespace

std::filesystem::path makeSessionRuntimeDir(const std::string& kind) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + kind + "-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    handToSessionUser(pattern);
    return pattern;
}

void handToSessionUser(const std::filesystem::path& path) {
    if (!asRoot()) {
        return;
    }
    const passwd& user = sessionAccount();
    if (::chown(path.c_str(), user.pw_uid, user.pw_gid) != 0) {
        throw std::runtime_error("cannot give " + path.string() + " to " + sessionUser);
    }
}

std::vector<std::string> asSessionUser(std::vector<std::string> argv) {
    if (!asRoot()) {
        return argv;
    }
    const passwd& user = sessionAccount();
    // The test's own working folder (the build tree) may lie under one the session user cannot
    // enter, such as root's home: foot, for one, then cannot start its shell and closes its
    // window at once. env starts the program in / instead, as its last exec.
    std::vector<std::string> command{"setpriv",
                                     "--reuid=" + std::to_string(user.pw_uid),
                                     "--regid=" + std::to_string(user.pw_gid),
                                     "--clear-groups",
                                     "--",
                                     "env",
                                     "--chdir=/"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::filesystem::path installForSession(const std::filesystem::path& runtime,
                                        const std::filesystem::path& path) {
    auto bin = runtime / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::permissions(bin, std::filesystem::perms(0755));
    auto target = bin / path.filename();
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::skip_existing);
    return target;
}

} // namespace testsupport
