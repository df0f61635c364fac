// NodePool: fixed-size nodes handed out from blocks of 20, reused through a
// free list. Blocks go back to the system only when the pool ends.
#pragma once

#include <cstdlib>

namespace vantrel {

// Node needs a `next` pointer to Node, used for the free list.
template <class Node>
class NodePool {
public:
    static constexpr int kBlockNodes = 20;

    NodePool() = default;
    NodePool(const NodePool &) = delete;
    NodePool &operator=(const NodePool &) = delete;
    ~NodePool()
    {
        while (blocks_) {
            Block *b = blocks_;
            blocks_ = b->link;
            std::free(b);
        }
    }

    // A zeroed node, or null when no block can be had.
    Node *take()
    {
        if (!free_ && !grow()) return nullptr;
        Node *n = free_;
        free_ = n->next;
        *n = Node{};
        return n;
    }
    // The node's contents must have been handed over or released already.
    void give(Node *n)
    {
        n->next = free_;
        free_ = n;
    }
    size_t blockCount() const
    {
        size_t count = 0;
        for (const Block *b = blocks_; b; b = b->link) ++count;
        return count;
    }

private:
    struct Block {
        Block *link;
        Node nodes[kBlockNodes];
    };

    bool grow()
    {
        auto *b = static_cast<Block *>(std::calloc(1, sizeof(Block)));
        if (!b) return false;
        b->link = blocks_;
        blocks_ = b;
        for (Node &n : b->nodes) give(&n);
        return true;
    }

    Block *blocks_ = nullptr;
    Node *free_ = nullptr;
};

} // namespace vantrel
