/*
 * Keeps pooled objects on a doubly linked live list and moves its nodes between that list and a
 * short spare list. Creation ends in Track, which gets a node from TakeNode and links it at the
 * tail. Clear walks the live list and calls the concrete pool's ReleaseNode, which destroys an
 * owned object and then gives the node to RecycleNode.
 */
#include "common/ObjectPool.h"

#include <cstdlib>

#include "common/MemoryBuffer.h"
#include "common/TextString.h"

ObjectPool::~ObjectPool() {
  // The concrete pools have cleared the live list already; only spares remain.
  while (spareHead_ != nullptr) {
    PoolNode* node = spareHead_;
    spareHead_ = node->next;
    delete node;
  }
  spareCount_ = 0;
}

void ObjectPool::Clear() {
  PoolNode* node = first_;
  while (node != nullptr) {
    // ReleaseNode recycles the node, which reuses its links.
    PoolNode* next = node->next;
    ReleaseNode(node);
    node = next;
  }
  first_ = nullptr;
  last_ = nullptr;
  liveCount_ = 0;
}

PoolNode* ObjectPool::TakeNode() {
  if (spareCount_ > 0) {
    PoolNode* node = spareHead_;
    spareHead_ = node->next;
    if (spareHead_ != nullptr) spareHead_->previous = nullptr;
    --spareCount_;
    // The node still carries its former object pointer and links here; Track overwrites them
    // before the node joins the live list.
    node->owned = false;
    return node;
  }
  return new (std::nothrow) PoolNode{};
}

void* ObjectPool::Track(void* object, bool owned) {
  PoolNode* node = TakeNode();
  if (node == nullptr) return nullptr;
  node->previous = last_;
  node->next = nullptr;
  // In an empty list both ends are null, so the first node becomes first_ and last_ at once.
  if (last_ != nullptr) last_->next = node;
  if (first_ == nullptr) first_ = node;
  last_ = node;
  ++liveCount_;
  node->object = object;
  node->owned = owned;
  return object;
}

void ObjectPool::RecycleNode(PoolNode* node) {
  // Clearing 12 objects with a limit of 10 keeps the first ten nodes and deletes the last two.
  if (spareCount_ >= spareLimit_) {
    delete node;
    return;
  }
  node->next = spareHead_;
  node->previous = nullptr;
  if (spareHead_ != nullptr) spareHead_->previous = node;
  spareHead_ = node;
  ++spareCount_;
}

RecordPool::~RecordPool() { Clear(); }

void* RecordPool::NewRecord(bool owned) {
  // malloc(0) may return null, which would pass for exhausted memory, so a record size of zero
  // asks for one byte.
  void* record = std::malloc(recordSize_ != 0 ? recordSize_ : 1);
  if (record == nullptr) return nullptr;
  if (Track(record, owned) == nullptr) {
    std::free(record);
    return nullptr;
  }
  return record;
}

void RecordPool::ReleaseNode(PoolNode* node) {
  // An object that is not owned outlives its node; whoever asked for it with owned false must free
  // it.
  if (node->owned) std::free(node->object);
  RecycleNode(node);
}

BufferPool::~BufferPool() { Clear(); }

MemoryBuffer* BufferPool::NewBuffer(bool owned) { return NewTracked<MemoryBuffer>(owned); }

void BufferPool::ReleaseNode(PoolNode* node) { DestroyAndRecycle<MemoryBuffer>(node); }

StringPool::~StringPool() { Clear(); }

TextString* StringPool::NewString(bool owned) { return NewTracked<TextString>(owned); }

void StringPool::ReleaseNode(PoolNode* node) { DestroyAndRecycle<TextString>(node); }
