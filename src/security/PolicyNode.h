#pragma once
// One node of a list of policy files: the URL a policy file was asked of, and the next
// node. A list is freed from its head in one loop, so that a long list cannot exhaust
// the stack as a node-by-node recursion would.

#include <cstddef>
#include <string>

struct PolicyNode {
    std::string url;
    PolicyNode* next = nullptr;

    // Deletes the node and every node after it; answers how many went.
    static size_t DeleteChain(PolicyNode* head);
};
