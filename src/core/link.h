// Circular doubly linked lists threaded through records; an empty anchor points at itself.
#pragma once

struct link_t {
    link_t* prev = nullptr;
    link_t* next = nullptr;
};

void Link_Init(link_t* anchor);
void Link_Unlink(link_t* link);
void Link_PutAfter(link_t* link, link_t* after);
