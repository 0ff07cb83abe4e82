#include "core/link.h"

void Link_Init(link_t* anchor) {
    anchor->prev = anchor;
    anchor->next = anchor;
}

// The removed link keeps its pointers, so a walk that stands on it can still step on.
void Link_Unlink(link_t* link) {
    link->next->prev = link->prev;
    link->prev->next = link->next;
}

void Link_PutAfter(link_t* link, link_t* after) {
    link->next = after->next;
    link->prev = after;
    after->next->prev = link;
    after->next = link;
}
