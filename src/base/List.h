#pragma once
// A singly linked list of plain pointers; it holds no references to its values.
//
// Threads: used only by the thread of its domain; no lock. Nodes come from the domain's
// memory manager and go back to the manager they came from.

#include "base/Object.h"

namespace ostrel_base {

// Three words: the manager the node came from (null: the general heap), the next node and
// the value.
struct ListNode {
    MemoryManager* owner;
    ListNode* next;
    void* value;
};

class List : public Allocator {
public:
    // A list has no type code of its own; it answers that of Object.
    static constexpr uint32_t kTypeCode = Object::kTypeCode;
    static constexpr const char* kClassName = "List";

    static List* create(MemoryManager* mm);
    static List* cast(Object* o) { return objectCast<List>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

    // Each returns the new node, or null when no node could be allocated.
    ListNode* append(void* value);
    // Index 0 inserts at the head; an index past the end appends.
    ListNode* insertAt(void* value, uint32_t index);
    // Unlinks and frees the first node holding exactly this pointer; nothing when none does.
    void remove(void* value);
    // The value of the index-th node; null past the end.
    void* get(uint32_t index);
    uint32_t size();

    ListNode* getHead() const { return head; }
    ListNode* getTail() const { return tail; }

private:
    ListNode* newNode(void* value);
    void freeNode(ListNode* node);

    ListNode* head = nullptr;
    ListNode* tail = nullptr;
};

} // namespace ostrel_base
