#include <gtest/gtest.h>

#include "security/PolicyNode.h"

namespace {

// A list far longer than a recursion could free goes in one call (a recursive free
// would overflow the stack here).
TEST(PolicyNode, ALongChainIsFreedWithoutRecursion) {
    PolicyNode* head = nullptr;
    for (int i = 0; i < 1000000; i++) {
        PolicyNode* node = new PolicyNode;
        node->url = "http://a.example/crossdomain.xml";
        node->next = head;
        head = node;
    }
    EXPECT_EQ(PolicyNode::DeleteChain(head), 1000000u);
    EXPECT_EQ(PolicyNode::DeleteChain(nullptr), 0u);
}

}  // namespace
