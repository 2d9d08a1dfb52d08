/*
 * Frees a linked list from its head; a null head answers 0.
 */
#include "security/PolicyNode.h"

size_t PolicyNode::DeleteChain(PolicyNode* head) {
    size_t count = 0;
    for (; head; count++) {
        PolicyNode* next = head->next;
        delete head;
        head = next;
    }
    return count;
}
