#pragma once
// A Treiber stack of intrusive nodes (`std::atomic<Node*> next`), safe for any number of
// pushing and popping threads. The head carries a 16-bit change counter beside the 48-bit
// pointer so that a pop racing with a pop-and-push of the same node (ABA) fails its swap.
// Nodes must outlive the stack: a racing pop may read the `next` of a node just taken.

#include <atomic>
#include <cstdint>

namespace ostrel_base {

template <class Node>
class LockFreeStack {
public:
    void push(Node* node)
    {
        uint64_t old = head.load(std::memory_order_acquire);
        do {
            node->next.store(pointerOf(old), std::memory_order_relaxed);
        } while (!head.compare_exchange_weak(old, pack(node, old), std::memory_order_seq_cst,
                                             std::memory_order_acquire));
    }

    // Pushes a chain already linked through `next`, `first` on top and `last` at its end.
    void pushChain(Node* first, Node* last)
    {
        uint64_t old = head.load(std::memory_order_acquire);
        do {
            last->next.store(pointerOf(old), std::memory_order_relaxed);
        } while (!head.compare_exchange_weak(old, pack(first, old), std::memory_order_seq_cst,
                                             std::memory_order_acquire));
    }

    Node* pop()
    {
        uint64_t old = head.load(std::memory_order_acquire);
        for (;;) {
            Node* top = pointerOf(old);
            if (!top)
                return nullptr;
            Node* next = top->next.load(std::memory_order_relaxed);
            if (head.compare_exchange_weak(old, pack(next, old), std::memory_order_seq_cst,
                                           std::memory_order_acquire))
                return top;
        }
    }

    // Takes the whole stack at once; the nodes stay linked, newest first.
    Node* takeAll()
    {
        uint64_t old = head.load(std::memory_order_acquire);
        while (!head.compare_exchange_weak(old, pack(nullptr, old), std::memory_order_seq_cst,
                                           std::memory_order_acquire)) {
        }
        return pointerOf(old);
    }

    Node* peek() const { return pointerOf(head.load(std::memory_order_acquire)); }
    bool empty() const { return peek() == nullptr; }

private:
    static constexpr uint64_t kPointerMask = (uint64_t(1) << 48) - 1;

    static Node* pointerOf(uint64_t word)
    {
        // Canonical user-space addresses have the upper 16 bits clear.
        return reinterpret_cast<Node*>(static_cast<uintptr_t>(word & kPointerMask));
    }
    static uint64_t pack(Node* node, uint64_t previous)
    {
        const uint64_t counter = ((previous >> 48) + 1) & 0xFFFFu;
        return (counter << 48) | (reinterpret_cast<uintptr_t>(node) & kPointerMask);
    }

    std::atomic<uint64_t> head{0};
};

} // namespace ostrel_base
