#include "common/ObjectPool.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/MemoryBuffer.h"
#include "common/TextString.h"

namespace {

// A pool of ints that records the order in which it destroys them.
class RecordingPool final : public ObjectPool {
 public:
  explicit RecordingPool(std::vector<int>* destroyed) : destroyed_(destroyed) {}
  // Clear has to run here: by the time a base class destructor runs, virtual calls no longer reach
  // this class's ReleaseNode.
  ~RecordingPool() override { Clear(); }
  int* NewInt(int value, bool owned = true) {
    int* object = new int(value);
    // Until Track succeeds the object belongs to this method, so a refusal must delete it.
    if (Track(object, owned) == nullptr) {
      delete object;
      return nullptr;
    }
    return object;
  }
  // An object that is not owned is left alone, but its node is recycled either way. The object is
  // dealt with first, while the node still refers to it.
  void ReleaseNode(PoolNode* node) override {
    int* object = static_cast<int*>(node->object);
    if (node->owned) {
      destroyed_->push_back(*object);
      delete object;
    }
    RecycleNode(node);
  }

 private:
  // Not owned. The destructor may still append to it, so the vector must be declared before the
  // pool.
  std::vector<int>* destroyed_;
};

TEST(ObjectPoolTest, ClearOnEmptyPoolChangesNothing) {
  std::vector<int> destroyed;
  RecordingPool pool(&destroyed);
  pool.Clear();
  EXPECT_EQ(pool.First(), nullptr);
  EXPECT_EQ(pool.FirstObject(), nullptr);
  EXPECT_EQ(pool.SpareCount(), 0);
  EXPECT_TRUE(destroyed.empty());
}

TEST(ObjectPoolTest, FifteenObjectsTenSpareNodesReusedLastInFirstOut) {
  std::vector<int> destroyed;
  RecordingPool pool(&destroyed);
  std::vector<PoolNode*> nodes;
  for (int i = 0; i < 15; ++i) {
    pool.NewInt(i);
  }
  // Remembers the node addresses before Clear, to recognise the nodes when they come back.
  for (PoolNode* node = pool.First(); node != nullptr; node = node->next) nodes.push_back(node);
  ASSERT_EQ(nodes.size(), 15u);
  EXPECT_EQ(pool.LiveCount(), 15);

  pool.Clear();
  EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // Ten nodes are kept for reuse, those of objects 0 to 9, which were released first.
  EXPECT_EQ(pool.SpareCount(), 10);
  EXPECT_EQ(pool.LiveCount(), 0);
  EXPECT_EQ(pool.FirstObject(), nullptr);

  // The ten kept nodes come back newest first: nodes 9, 8, ..., 0.
  for (int i = 0; i < 10; ++i) {
    pool.NewInt(100 + i);
    PoolNode* node = pool.First();
    while (node->next != nullptr) node = node->next;
    // New objects join at the tail, so the last node is the one just taken. For i = 0 it is the
    // former node 9, for i = 9 the former node 0.
    EXPECT_EQ(node, nodes[static_cast<size_t>(9 - i)]) << i;
    EXPECT_TRUE(node->owned);
  }
  EXPECT_EQ(pool.SpareCount(), 0);
  pool.NewInt(110);  // the eleventh needs a new node
  EXPECT_EQ(pool.LiveCount(), 11);
  EXPECT_EQ(pool.SpareCount(), 0);
}

TEST(ObjectPoolTest, UnownedObjectsSurviveClear) {
  std::vector<int> destroyed;
  RecordingPool pool(&destroyed);
  int* kept = pool.NewInt(7, false);
  pool.NewInt(8, true);
  pool.Clear();
  EXPECT_EQ(destroyed, std::vector<int>{8});
  EXPECT_EQ(*kept, 7);
  // The pool destroyed 8 alone, so freeing the other object falls to the test.
  delete kept;
}

TEST(ObjectPoolTest, StringPoolWalksInCreationOrder) {
  StringPool pool;
  for (const char* text : {"A", "B", "C"}) pool.NewString()->Assign(text);
  std::string walked;
  for (PoolNode* node = pool.First(); node != nullptr; node = node->next) {
    walked += StringPool::StringOf(node)->GetText();
  }
  EXPECT_EQ(walked, "ABC");
  EXPECT_STREQ(static_cast<TextString*>(pool.FirstObject())->GetText(), "A");
  // A new string is absent until it is assigned.
  EXPECT_TRUE(pool.NewString()->IsAbsent());
}

TEST(ObjectPoolTest, BufferPoolHandsOutEmptyBuffers) {
  BufferPool pool;
  MemoryBuffer* buffer = pool.NewBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Capacity(), 0u);
  EXPECT_EQ(buffer->Granularity(), 1u);
  EXPECT_EQ(buffer->Alignment(), 4);
  EXPECT_EQ(buffer->Resize(1000, ResizeFlags::kZeroFill), S_OK);
  EXPECT_EQ(pool.FirstObject(), buffer);
  pool.Clear();
  EXPECT_EQ(pool.FirstObject(), nullptr);
}

TEST(ObjectPoolTest, RecordPoolRecordsOfAnySize) {
  struct Record {
    int type;
    uint64_t size;
    Record* parent;
  };
  // The pool is set up for one record size. Types of that size are accepted; the 64-byte one is
  // larger, so New returns null and tracks nothing.
  RecordPool pool(sizeof(Record));
  Record* first = pool.New<Record>();
  ASSERT_NE(first, nullptr);
  first->type = 1;
  Record* second = pool.New<Record>();
  second->parent = first;
  EXPECT_EQ(pool.FirstObject(), first);
  EXPECT_EQ(pool.First()->next->object, second);
  struct Larger {
    uint8_t bytes[64];
  };
  EXPECT_EQ(pool.New<Larger>(), nullptr);
  EXPECT_EQ(pool.LiveCount(), 2);
}

}  // namespace
