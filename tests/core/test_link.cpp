/*
 * Checks insertion and removal in a circular doubly linked list by walking it from its anchor and
 * comparing node order.
 */
#include "core/link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<link_t*> Walk(link_t& anchor) {
    std::vector<link_t*> order;
    for (link_t* l = anchor.next; l != &anchor; l = l->next) {
        // The forward walk alone would miss a wrong prev, so the following node's back link is
        // checked too.
        EXPECT_EQ(l->next->prev, l);
        order.push_back(l);
    }
    return order;
}

TEST(Link, InsertAndRemove) {
    link_t anchor, a, b, c;
    Link_Init(&anchor);
    EXPECT_TRUE(Walk(anchor).empty());
    Link_PutAfter(&a, &anchor);
    Link_PutAfter(&b, &a);
    Link_PutAfter(&c, &anchor);
    EXPECT_EQ(Walk(anchor), (std::vector<link_t*>{&c, &a, &b}));
    Link_Unlink(&a);
    EXPECT_EQ(Walk(anchor), (std::vector<link_t*>{&c, &b}));
    EXPECT_EQ(a.next, &b);  // a walk standing on a removed link can still step on
    Link_Unlink(&c);
    Link_Unlink(&b);
    EXPECT_EQ(anchor.next, &anchor);
    EXPECT_EQ(anchor.prev, &anchor);
}

}  // namespace
