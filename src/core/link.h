// Circular doubly linked lists threaded through records; an empty anchor points at itself.
#pragma once

struct link_t {
    link_t* prev = nullptr;
    link_t* next = nullptr;
};

// Makes `anchor` an empty list: both links point at itself.
void Link_Init(link_t* anchor);
// Takes `link` out of its list; its own pointers are left as they were.
void Link_Unlink(link_t* link);
// Inserts `link` right after `after` (after an anchor: at the front of the list).
void Link_PutAfter(link_t* link, link_t* after);
