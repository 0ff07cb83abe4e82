// UDP sockets on the BSD interface. Name lookups run in a helper thread that the caller waits
// for with a time limit, so a dead name server holds a frame for the limit at most.
#include "os/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The address bytes are already in wire order and are copied untouched; the port is in host order
// and needs htons, so port 80 goes out as the bytes 00 50. Only the low 16 bits of the port
// survive the cast.
sockaddr_in ToSockaddr(const SysInetEndpoint& endpoint) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
    std::memcpy(&address.sin_addr, endpoint.ip, 4);
    return address;
}

SysInetEndpoint FromSockaddr(const sockaddr_in& address) {
    SysInetEndpoint endpoint;
    std::memcpy(endpoint.ip, &address.sin_addr, 4);
    endpoint.port = ntohs(address.sin_port);
    return endpoint;
}

// An interrupted call counts as "nothing now": the send and receive functions then report 0 rather
// than an error, and it is up to the caller to try again.
bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// One lookup's meeting point between the waiting caller and the helper thread.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    // Set once the helper has finished, whatever the outcome; `found` tells whether there is an
    // answer to read.
    bool done = false;
    bool found = false;
    std::uint8_t ip[4] = {};
    std::string name;
};

// Runs `work` on a detached thread and waits at most `limit` seconds for it. The thread holds its
// own shared_ptr, so the Lookup outlives a caller that has given up; for the same reason `work`
// must capture its input by value. `work` takes the mutex itself, and only to store its answer:
// wait_until must regain the mutex before it can return, so a lock held across a slow lookup would
// stretch the limit.
template <typename Work>
bool RunLimited(const std::shared_ptr<Lookup>& lookup, double limit, Work work) {
    try {
        std::thread([lookup, work] {
            work(*lookup);
            // Taken only after `work` has returned, because `work` locks this same non-recursive
            // mutex.
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread to spare: treat as not found
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    // The predicate is tested before any sleep, so a helper that finished before this point is
    // noticed even though its notification found nobody waiting.
    lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; });
    return lookup->done && lookup->found;
}

}  // namespace

int Sys_UdpOpen(const SysInetEndpoint& local) {
    // Close-on-exec keeps the socket out of programs started through Sys_StartProcess, which would
    // otherwise inherit it and keep the port bound.
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) return kSysUdpNoSocket;
    // The present flags are read first so that setting O_NONBLOCK leaves the others as they were.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(handle);
        return kSysUdpNoSocket;
    }
    const sockaddr_in address = ToSockaddr(local);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ::close(handle);
        return kSysUdpBindFailed;
    }
    return handle;
}

void Sys_UdpClose(int handle) {
    if (handle >= 0) ::close(handle);
}

bool Sys_UdpAllowBroadcast(int handle) {
    const int on = 1;
    return ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

int Sys_UdpReceive(int handle, std::uint8_t* buffer, int length, SysInetEndpoint* from, bool peek) {
    sockaddr_in address = {};
    socklen_t address_size = sizeof address;
    const ssize_t got = ::recvfrom(handle, buffer, static_cast<std::size_t>(length > 0 ? length : 0),
                                   peek ? MSG_PEEK : 0, reinterpret_cast<sockaddr*>(&address), &address_size);
    // A refusal of an earlier send can surface on this read; it says nothing about this socket's
    // health, so it reads as no data. An empty datagram gives 0 as well, but then `from` is filled
    // in.
    if (got < 0) return WouldBlock(errno) || errno == ECONNREFUSED ? 0 : -1;
    if (from) *from = FromSockaddr(address);
    return static_cast<int>(got);
}

int Sys_UdpPeek(int handle) {
    std::uint8_t byte = 0;
    // MSG_TRUNC makes recv return the datagram's real length although the buffer holds one byte: a
    // waiting 500-byte datagram gives 500. MSG_PEEK leaves it queued.
    const ssize_t got = ::recv(handle, &byte, 1, MSG_PEEK | MSG_TRUNC);
    if (got < 0) return -1;
    // A second read without MSG_PEEK is what removes the empty datagram.
    if (got == 0) ::recv(handle, &byte, 1, 0);
    return static_cast<int>(got);
}

int Sys_UdpSend(int handle, const std::uint8_t* data, int length, const SysInetEndpoint& to) {
    const sockaddr_in address = ToSockaddr(to);
    const ssize_t sent = ::sendto(handle, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) return WouldBlock(errno) ? 0 : -1;
    return static_cast<int>(sent);
}

int Sys_UdpPendingBytes(int handle) {
    int bytes = 0;
    if (::ioctl(handle, FIONREAD, &bytes) < 0) return -1;
    return bytes;
}

bool Sys_UdpLocalEndpoint(int handle, SysInetEndpoint& out) {
    sockaddr_in address = {};
    socklen_t address_size = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &address_size) < 0) return false;
    out = FromSockaddr(address);
    return true;
}

bool Sys_MachineName(char* out, int size) {
    if (size <= 0) return false;
    char name[256] = {};
    // The last byte is kept back and stays zero, since gethostname need not terminate a name that
    // it had to cut.
    if (::gethostname(name, sizeof name - 1) < 0) return false;
    std::snprintf(out, static_cast<std::size_t>(size), "%s", name);
    return true;
}

bool Sys_ParseInetAddress(const char* text, std::uint8_t ip[4]) {
    in_addr address = {};
    // inet_aton returns 0 for text it cannot parse, unlike most socket calls, which return -1.
    // `ip` is left untouched then.
    if (!text || ::inet_aton(text, &address) == 0) return false;
    std::memcpy(ip, &address, 4);
    return true;
}

bool Sys_FirstInterfaceAddress(std::uint8_t ip[4]) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) < 0) return false;
    bool found = false;
    // Stopping through `found` rather than returning lets every path reach the freeifaddrs below.
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must precede the look
        // at the family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        sockaddr_in address;
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        std::memcpy(ip, &address.sin_addr, 4);
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

bool Sys_LookupHost(const char* name, std::uint8_t ip[4], double limit) {
    auto lookup = std::make_shared<Lookup>();
    // Copied into a string because the helper may still be using it after this function has timed
    // out and the caller's buffer is gone.
    const std::string wanted = name ? name : "";
    const bool found = RunLimited(lookup, limit, [wanted](Lookup& result) {
        addrinfo hints = {};
        // Restricting the answers to IPv4 is what makes the copy into a sockaddr_in below valid.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* answers = nullptr;
        if (::getaddrinfo(wanted.c_str(), nullptr, &hints, &answers) != 0 || !answers) return;
        sockaddr_in address;
        std::memcpy(&address, answers->ai_addr, sizeof address);
        ::freeaddrinfo(answers);
        // Locked only now, with the slow call over; the first answer is the one that counts.
        std::lock_guard<std::mutex> lock(result.mutex);
        std::memcpy(result.ip, &address.sin_addr, 4);
        result.found = true;
    });
    if (!found) return false;
    std::lock_guard<std::mutex> lock(lookup->mutex);
    std::memcpy(ip, lookup->ip, 4);
    return true;
}

bool Sys_LookupAddress(const std::uint8_t ip[4], char* name, int size, double limit) {
    auto lookup = std::make_shared<Lookup>();
    SysInetEndpoint endpoint;
    std::memcpy(endpoint.ip, ip, 4);
    const bool found = RunLimited(lookup, limit, [endpoint](Lookup& result) {
        const sockaddr_in address = ToSockaddr(endpoint);
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail, where the default would be to return
        // its digits as text.
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                          nullptr, 0, NI_NAMEREQD) != 0)
            return;
        std::lock_guard<std::mutex> lock(result.mutex);
        result.name = host;
        result.found = true;
    });
    // `size` is checked only here, so a call with no room for the name still waits for the lookup.
    if (!found || size <= 0) return false;
    std::lock_guard<std::mutex> lock(lookup->mutex);
    std::snprintf(name, static_cast<std::size_t>(size), "%s", lookup->name.c_str());
    return true;
}
