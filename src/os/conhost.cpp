/*
 * Runs a second thread that sleeps until the stop event or the front-end's event fires. For a
 * request it maps the shared file, carries out what the block asks on the screen or key queue of
 * conscreen, and then signals the child event. The link's state sits in one static object, where
 * the stop event's descriptor tells whether a link is started. A started link must be stopped
 * before it can start again, even when its thread has ended by itself.
 */
#include "os/conhost.h"

#include "os/conscreen.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr char kNoDoneEvent[] = "Couldn't create heventDone\n";
constexpr char kNoThread[] = "Couldn't create KHOST thread\n";
constexpr char kBadBuffer[] = "Invalid hfileBuffer\n";

// `done` is -1 while no link is started and otherwise an eventfd owned here; the other three
// descriptors come from the caller and are not closed here. Both threads touch `running` and
// `notice`, hence the atomic and the lock.
struct link_state {
    int file = 0;
    int parent = 0;
    int child = 0;
    int done = -1;
    std::thread thread;
    std::atomic<bool> running{false};
    std::mutex notice_lock;
    std::string notice;

    // A link still open when the process ends must not leave its thread behind.
    ~link_state() { ConHost_Stop(); }
};

link_state hostlink;

// Puts the value together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment of `at` matters: the bytes 80, 2, 0, 0 give 80 + 2 * 256 = 592.
std::int32_t LoadInt(const unsigned char* at) {
    const std::uint32_t value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                static_cast<std::uint32_t>(at[2]) << 16 |
                                static_cast<std::uint32_t>(at[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void StoreInt(unsigned char* at, std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int ScanCode(char c) {
    if (c == '\r') return kScanCodeReturn;
    const char upper = ToUpper(c);
    if (IsUpper(upper)) return upper - kScanCodeLetterBase;
    if (c >= '0' && c <= '9') return c - kScanCodeDigitBase;
    return c;
}

// The text is typed as a press and a release of each character. A line feed becomes a
// carriage return, in the shared text too, so a line ends with Enter.
std::int32_t TypeText(unsigned char* block, std::size_t size) {
    unsigned char* text = block + kConHostDataOffset;
    const std::size_t room = size - kConHostDataOffset;
    const void* end = std::memchr(text, 0, room);
    if (!end) return kConHostFailed;
    const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - text);
    // Each character takes two records, so 16384 / 2 = 8192 characters are the most that even an
    // empty queue could hold.
    if (length > static_cast<std::size_t>(kConKeysCapacity / 2)) return kConHostFailed;

    std::vector<ConsoleKeyRecord> records;
    records.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(text[i]);
        if (c == '\n') {
            c = '\r';
            text[i] = '\r';
        }
        ConsoleKeyRecord key;
        key.repeat_count = 1;
        key.key_code = static_cast<unsigned char>(ToUpper(c));
        key.scan_code = ScanCode(c);
        key.character = c;
        key.control_state = IsUpper(c) ? kUpperCaseKeyState : 0;
        key.key_down = true;
        records.push_back(key);
        key.key_down = false;
        records.push_back(key);
    }
    // The queue takes all the records or none, so a request that fails here has typed nothing.
    // Empty text pushes no records and counts as done.
    return ConKeys_Push(records.data(), static_cast<int>(records.size())) ? kConHostDone : kConHostFailed;
}

std::int32_t ReadLines(unsigned char* block, std::size_t size) {
    if (size < kConHostSecondOffset + 4) return kConHostFailed;
    // Both rows must be loaded before the reply is written, because the reply starts on the same
    // bytes.
    const std::int64_t first = LoadInt(block + kConHostDataOffset);
    const std::int64_t last = LoadInt(block + kConHostSecondOffset);
    if (first < 0 || last < first || last >= ConScreen_Rows()) return kConHostFailed;
    // Rows 0 to 24 give 25 * 80 = 2000 characters, which need a block of at least 4 + 2000 + 1 =
    // 2005 bytes.
    const std::int64_t count = (last - first + 1) * kConHostColumns;
    // The characters and their terminator must fit behind the result.
    if (static_cast<std::uint64_t>(count) + 1 > size - kConHostDataOffset) return kConHostFailed;
    char* out = reinterpret_cast<char*>(block + kConHostDataOffset);
    const int got = ConScreen_Read(static_cast<int>(first), static_cast<int>(count), out);
    // Each screen call takes the lock on its own, so the screen can change after the row check;
    // the terminator therefore goes behind what was really copied, not at `count`.
    out[got] = 0;
    return kConHostDone;
}

std::int32_t GetHeight(unsigned char* block, std::size_t size) {
    if (size < kConHostDataOffset + 4) return kConHostFailed;
    StoreInt(block + kConHostDataOffset, ConScreen_Rows());
    return kConHostDone;
}

std::int32_t SetHeight(unsigned char* block, std::size_t size) {
    if (size < kConHostDataOffset + 4) return kConHostFailed;
    const std::int32_t rows = std::min(LoadInt(block + kConHostDataOffset), kConScreenLargestRows);
    // A screen taller than one read can carry could never be read back whole.
    const std::int64_t whole = static_cast<std::int64_t>(rows) * kConHostColumns + 1;
    // For 200 rows `whole` is 16001, so the block needs 16005 bytes. Testing `rows` first keeps a
    // zero or negative height away from the unsigned comparison.
    if (rows < 1 || static_cast<std::uint64_t>(whole) > size - kConHostDataOffset) return kConHostFailed;
    return ConHost_SetSize(kConHostColumns, rows);
}

void Note(const char* text) {
    std::lock_guard<std::mutex> hold(hostlink.notice_lock);
    hostlink.notice += text;
}

void Signal(int event) {
    const std::uint64_t one = 1;
    while (write(event, &one, sizeof one) < 0 && errno == EINTR) {}
}

// Maps the whole shared file, serves the request, unmaps it. False when it cannot be mapped.
bool ServeMapped(int file) {
    struct stat info = {};
    if (fstat(file, &info) != 0 || info.st_size <= 0) return false;
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (view == MAP_FAILED) return false;
    ConHost_Serve(static_cast<unsigned char*>(view), size);
    munmap(view, size);
    return true;
}

void Serve(int file, int parent, int child, int done) {
    for (;;) {
        pollfd waits[2] = {{done, POLLIN, 0}, {parent, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the parent event, so a stop wins over a request that is waiting at the
        // same time.
        if (waits[0].revents) break;
        // A parent event that is not an event (closed, or some other descriptor) ends the hostlink.
        if (waits[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
        if (!(waits[1].revents & POLLIN)) continue;
        std::uint64_t count = 0;
        // Reading takes the count off the event; without it the next poll would return at once and
        // serve the same request again.
        if (read(parent, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (!ServeMapped(file)) {
            Note(kBadBuffer);
            break;
        }
        // Sent only after the result is stored and the block unmapped; an unknown code is answered
        // too, with the block unchanged.
        Signal(child);
    }
    hostlink.running = false;
}

}  // namespace

const char* ConHost_Start(int file, int parent_event, int child_event) {
    if (!file || !parent_event || !child_event || hostlink.done >= 0) return nullptr;
    hostlink.file = file;
    hostlink.parent = parent_event;
    hostlink.child = child_event;
    hostlink.done = eventfd(0, EFD_CLOEXEC);
    if (hostlink.done < 0) return kNoDoneEvent;

    // Signals stay with the main thread, whose waits they are meant to end.
    sigset_t all, old;
    // A new thread inherits the signal mask of its creator, so blocking everything around the
    // creation keeps signals off the link's thread from its very start.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool started = true;
    // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
    // had already ended.
    hostlink.running = true;
    try {
        hostlink.thread = std::thread(Serve, file, parent_event, child_event, hostlink.done);
    } catch (const std::system_error&) {
        started = false;
        hostlink.running = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!started) {
        close(hostlink.done);
        hostlink.done = -1;
        return kNoThread;
    }
    ConHost_SetSize(kConHostColumns, kConScreenStartRows);
    return nullptr;
}

void ConHost_Stop() {
    if (hostlink.done < 0) return;
    Signal(hostlink.done);
    // The descriptor may be closed only after the join, since the thread may still be polling it.
    // A thread that ended by itself is joined here too.
    if (hostlink.thread.joinable()) hostlink.thread.join();
    close(hostlink.done);
    hostlink.done = -1;
}

bool ConHost_Running() {
    return hostlink.running;
}

std::string ConHost_TakeNotice() {
    std::lock_guard<std::mutex> hold(hostlink.notice_lock);
    std::string notice;
    notice.swap(hostlink.notice);
    return notice;
}

int ConHost_SetSize(int columns, int rows) {
    // A request for 300 rows becomes 200, while values below 1 pass through the cut and make
    // ConScreen_Resize fail.
    return ConScreen_Resize(std::min(columns, kConScreenLargestColumns),
                            std::min(rows, kConScreenLargestRows))
               ? 1
               : 0;
}

void ConHost_Serve(unsigned char* block, std::size_t size) {
    if (size < kConHostDataOffset) return;
    std::int32_t result;
    switch (static_cast<ConHostRequest>(LoadInt(block + kConHostCodeOffset))) {
        case ConHostRequest::TypeText:
            result = TypeText(block, size);
            break;
        case ConHostRequest::ReadLines:
            result = ReadLines(block, size);
            break;
        case ConHostRequest::GetHeight:
            result = GetHeight(block, size);
            break;
        case ConHostRequest::SetHeight:
            result = SetHeight(block, size);
            break;
        default:
            return;
    }
    StoreInt(block + kConHostCodeOffset, result);
}
