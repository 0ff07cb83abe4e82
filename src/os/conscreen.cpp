/*
 * Keeps the screen as one row-major array with a cursor, and typed keys as a queue, in a single
 * object made on first use. The public calls take the lock for the part they touch and then work
 * through the helpers, which take no lock themselves and rely on the caller holding it. Screen and
 * keys have separate locks, and no call holds both.
 */
#include "os/conscreen.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr char kBlank = ' ';
constexpr int kTabStop = 8;

// The helpers rely on `cells` holding exactly columns * rows characters, on `y` lying in 0 to rows
// - 1 and on `x` lying in 0 to columns.
struct screen_state {
    std::mutex lock;
    int columns = kConScreenStartColumns;
    int rows = kConScreenStartRows;
    std::vector<char> cells = std::vector<char>(kConScreenStartColumns * kConScreenStartRows, kBlank);
    int x = 0;  // equals `columns` after a full row: the next character wraps first
    int y = 0;

    std::mutex keys_lock;
    std::deque<ConsoleKeyRecord> keys;
};

// Never destroyed: the console host thread may still read it while the process ends.
screen_state& Screen() {
    static screen_state* state = new screen_state;
    return *state;
}

char* Row(screen_state& s, int row) {
    return s.cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(s.columns);
}

void NextRow(screen_state& s) {
    s.x = 0;
    if (s.y + 1 < s.rows) {
        ++s.y;
        return;
    }
    const std::size_t width = static_cast<std::size_t>(s.columns);
    std::memmove(s.cells.data(), s.cells.data() + width, width * static_cast<std::size_t>(s.rows - 1));
    std::memset(Row(s, s.rows - 1), kBlank, width);
}

void Put(screen_state& s, char c) {
    // Wrapping this late means that 80 characters and a '\n' on an 80-column screen move down one
    // row, not two.
    if (s.x >= s.columns) NextRow(s);
    Row(s, s.y)[s.x++] = c;
}

void WriteCharacter(screen_state& s, char c) {
    switch (c) {
        case '\n':
            NextRow(s);
            return;
        case '\r':
            s.x = 0;
            return;
        case '\b':
            if (s.x > 0) s.x = std::min(s.x, s.columns) - 1;
            return;
        case '\t': {
            if (s.x >= s.columns) NextRow(s);
            // From x = 10 the stop is (10 / 8 + 1) * 8 = 16; on a 100-column screen x = 97 would
            // give 104, which is cut to 100.
            const int stop = std::min((s.x / kTabStop + 1) * kTabStop, s.columns);
            while (s.x < stop) Row(s, s.y)[s.x++] = kBlank;
            return;
        }
        default:
            // Bytes from 128 up are shown as they are; the other control codes are not.
            if (static_cast<unsigned char>(c) < 32) return;
            Put(s, c);
    }
}

}  // namespace

void ConScreen_Write(const char* text) {
    if (!text) return;
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    for (; *text; ++text) WriteCharacter(s, *text);
}

int ConScreen_Read(int row, int count, char* out) {
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    if (row < 0 || row >= s.rows || count <= 0) return 0;
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(s.columns);
    // Row 24 of an 80 x 25 screen starts at 1920 of 2000 cells, so at most 80 characters are left
    // to copy.
    const std::size_t length = std::min(static_cast<std::size_t>(count), s.cells.size() - start);
    std::memcpy(out, s.cells.data() + start, length);
    return static_cast<int>(length);
}

int ConScreen_Rows() {
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.rows;
}

int ConScreen_Columns() {
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.columns;
}

bool ConScreen_Resize(int columns, int rows) {
    if (columns < 1 || rows < 1 || columns > kConScreenLargestColumns || rows > kConScreenLargestRows) {
        return false;
    }
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    // With the cursor on row 24 and 10 new rows, 24 - 9 = 15 rows go from the top and the cursor
    // ends on row 9.
    const int dropped = std::max(0, s.y - (rows - 1));
    std::vector<char> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), kBlank);
    const int kept_rows = std::min(rows, s.rows - dropped);
    const std::size_t kept_columns = static_cast<std::size_t>(std::min(columns, s.columns));
    for (int row = 0; row < kept_rows; ++row) {
        std::memcpy(cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns),
                    Row(s, row + dropped), kept_columns);
    }
    // The size fields may change only after the copy, because Row finds the old rows by the old
    // column count.
    s.cells.swap(cells);
    s.columns = columns;
    s.rows = rows;
    s.y -= dropped;
    s.x = std::min(s.x, columns);
    return true;
}

void ConScreen_Reset() {
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.lock);
    // Only the screen is reset; queued keys stay.
    s.columns = kConScreenStartColumns;
    s.rows = kConScreenStartRows;
    s.cells.assign(static_cast<std::size_t>(s.columns) * static_cast<std::size_t>(s.rows), kBlank);
    s.x = s.y = 0;
}

bool ConKeys_Push(const ConsoleKeyRecord* records, int count) {
    if (count <= 0) return true;
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.keys_lock);
    // Subtracting from the capacity cannot overflow for a huge `count`, as adding it to the
    // queue's size could.
    if (count > kConKeysCapacity - static_cast<int>(s.keys.size())) return false;
    s.keys.insert(s.keys.end(), records, records + count);
    return true;
}

bool ConKeys_Take(ConsoleKeyRecord* record) {
    screen_state& s = Screen();
    std::lock_guard<std::mutex> hold(s.keys_lock);
    if (s.keys.empty()) return false;
    *record = s.keys.front();
    s.keys.pop_front();
    return true;
}
