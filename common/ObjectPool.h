// Pools that own the objects they create and destroy them all at once.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

class MemoryBuffer;
class TextString;

// One pooled object. Callers walk a pool's live list from First() through
// next; the list is in creation order. Nodes belong to the pool.
struct PoolNode {
  PoolNode* previous = nullptr;
  PoolNode* next = nullptr;  // also the link of the spare list
  void* object = nullptr;
  bool owned = false;  // releasing the node destroys the object
};

// Keeps every object it created in a live list, in creation order, and
// releases them all in that order on Clear or destruction. There is no way
// to release a single object. Released nodes are kept on a spare list (up to
// kSpareLimit, last in first out) so refilling a cleared pool does not
// allocate nodes again.
class ObjectPool {
 public:
  static constexpr int kSpareLimit = 10;

  ObjectPool() = default;
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Destroys the node's object when owned, then recycles the node. Does not
  // unlink it; only Clear calls it.
  virtual void ReleaseNode(PoolNode* node) = 0;
  // Returns the spare nodes. Concrete pools call Clear in their destructors,
  // while their ReleaseNode still exists.
  virtual ~ObjectPool();

  // Releases every live node, first to last. Nothing happens on an empty pool.
  void Clear();

  PoolNode* First() const { return first_; }
  // The object of the first live node; null when the pool is empty.
  void* FirstObject() const { return first_ != nullptr ? first_->object : nullptr; }
  int LiveCount() const { return liveCount_; }
  int SpareCount() const { return spareCount_; }

 protected:
  // Links object at the end of the live list and returns it. When no node
  // can be obtained it returns null and the caller destroys the object, so
  // nothing is handed out untracked.
  void* Track(void* object, bool owned);
  // The second half of ReleaseNode: to the spare list, or back to the heap.
  void RecycleNode(PoolNode* node);

  // A default-constructed T, tracked; null (and nothing left behind) when
  // memory runs out.
  template <typename T>
  T* NewTracked(bool owned) {
    T* object = new (std::nothrow) T();
    if (object == nullptr) return nullptr;
    if (Track(object, owned) == nullptr) {
      delete object;
      return nullptr;
    }
    return object;
  }
  template <typename T>
  void DestroyAndRecycle(PoolNode* node) {
    if (node->owned) delete static_cast<T*>(node->object);
    RecycleNode(node);
  }

 private:
  PoolNode* TakeNode();

  PoolNode* first_ = nullptr;      // oldest object
  PoolNode* last_ = nullptr;       // newest object
  PoolNode* spareHead_ = nullptr;  // most recently recycled node
  int spareCount_ = 0;
  int spareLimit_ = kSpareLimit;
  int liveCount_ = 0;
};

// Raw records of one size fixed at construction (the atom record, for the
// movie object), left uninitialised and returned to the heap on release: no
// destructor runs, so only trivially destructible types fit (New<T>).
class RecordPool final : public ObjectPool {
 public:
  explicit RecordPool(size_t recordSize) : recordSize_(recordSize) {}
  ~RecordPool() override;

  // Uninitialised memory of RecordSize() bytes, aligned for any type; null
  // when memory runs out.
  void* NewRecord(bool owned = true);
  // A record holding a default-initialised T; null when memory runs out or
  // T does not fit the record size.
  template <typename T>
  T* New(bool owned = true) {
    static_assert(std::is_trivially_destructible_v<T>, "pooled records are freed without a destructor");
    static_assert(alignof(T) <= alignof(std::max_align_t), "records are malloc-aligned");
    if (sizeof(T) > recordSize_) return nullptr;
    void* memory = NewRecord(owned);
    return memory != nullptr ? new (memory) T : nullptr;
  }
  size_t RecordSize() const { return recordSize_; }

  void ReleaseNode(PoolNode* node) override;

 private:
  size_t recordSize_;
};

// Empty MemoryBuffers (granularity 1, alignment 4).
class BufferPool final : public ObjectPool {
 public:
  BufferPool() = default;
  ~BufferPool() override;
  // Null when memory runs out.
  MemoryBuffer* NewBuffer(bool owned = true);
  void ReleaseNode(PoolNode* node) override;
};

// Absent TextStrings: the command-line tokens.
class StringPool final : public ObjectPool {
 public:
  StringPool() = default;
  ~StringPool() override;
  // Null when memory runs out.
  TextString* NewString(bool owned = true);
  static TextString* StringOf(const PoolNode* node) { return static_cast<TextString*>(node->object); }
  void ReleaseNode(PoolNode* node) override;
};
