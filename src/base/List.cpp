/*
 * Keeps pointers in a chain of separately allocated nodes, with head and tail pointers so that
 * appending needs no walk. Both insertion paths get their node from newNode before touching the
 * links, so a failed allocation leaves the list as it was. Head and tail are null together when
 * the list is empty.
 */
#include "base/List.h"

#include "base/Array.h"
#include "base/Log.h"

namespace ostrel_base {

List* List::create(MemoryManager* mm)
{
    List* list = Object::construct<List>(mm);
    if (list)
        list->initAutoreleased();
    return list;
}

ListNode* List::newNode(void* value)
{
    MemoryManager* owner = nullptr;
    auto* node = static_cast<ListNode*>(allocOwnedBlock(MM(), sizeof(ListNode), &owner));
    if (!node) {
        logError("List, could not allocate a node!");
        return nullptr;
    }
    // The owner is stored in the node because freeNode must hand the block back with it.
    node->owner = owner;
    node->next = nullptr;
    node->value = value;
    return node;
}

void List::freeNode(ListNode* node) { freeOwnedBlock(MM(), node->owner, sizeof(ListNode), node); }

ListNode* List::append(void* value)
{
    ListNode* node = newNode(value);
    if (!node)
        return nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    return node;
}

ListNode* List::insertAt(void* value, uint32_t index)
{
    if (index == 0 || !head) {
        ListNode* node = newNode(value);
        if (!node)
            return nullptr;
        node->next = head;
        head = node;
        if (!tail)
            tail = node;
        return node;
    }
    // Stops at the node before the wanted place: for A, B, C and index 2 the loop steps once to B,
    // and the new node goes between B and C.
    ListNode* before = head;
    for (uint32_t i = 1; i < index && before->next; ++i)
        before = before->next;
    if (before == tail)
        return append(value);
    ListNode* node = newNode(value);
    if (!node)
        return nullptr;
    node->next = before->next;
    before->next = node;
    return node;
}

void List::remove(void* value)
{
    ListNode* prev = nullptr;
    for (ListNode* node = head; node; prev = node, node = node->next) {
        if (node->value != value)
            continue;
        if (prev)
            prev->next = node->next;
        else
            head = node->next;
        // Removing the last node makes prev the tail; for a sole node prev is null, so head and
        // tail both end up null.
        if (tail == node)
            tail = prev;
        freeNode(node);
        return;
    }
}

void* List::get(uint32_t index)
{
    ListNode* node = head;
    for (uint32_t i = 0; node && i < index; ++i)
        node = node->next;
    // A stored null and an index past the end look the same to the caller.
    return node ? node->value : nullptr;
}

uint32_t List::size()
{
    uint32_t n = 0;
    for (ListNode* node = head; node; node = node->next)
        ++n;
    return n;
}

void List::deInit()
{
    ListNode* node = head;
    head = tail = nullptr;
    while (node) {
        // Read before the node is freed.
        ListNode* next = node->next;
        freeNode(node);
        node = next;
    }
    Allocator::deInit();
}

void List::print()
{
    outPrintf("[List: \n");
    int position = 0;
    for (ListNode* node = head; node; node = node->next)
        outPrintf("  %d: %p\n", position++, node->value);
    outPrintf("]");
}

} // namespace ostrel_base
