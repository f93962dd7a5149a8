#include "common/ResultCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultCodesTest, ExitStatusFollowsTheTable) {
  struct Case {
    uint32_t result;
    int status;
  };
  const Case cases[] = {
      {0x00000000, 0}, {0x00000001, 0}, {0x00420064, 0}, {0x00420065, 1}, {0x80420064, 2},
      {0x80410064, 2}, {0x80070002, 3}, {0x80070003, 3}, {0x80070005, 4}, {0x80420065, 5},
      {0x80410065, 6}, {0x8007000E, 7}, {0x80004005, 8}, {0x80410066, 8}, {0x80070026, 8},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // A Windows exit code holds the whole result.
    EXPECT_EQ(static_cast<uint32_t>(ExitStatusFromResult(static_cast<HRESULT>(c.result))), c.result)
        << std::hex << c.result;
#else
    EXPECT_EQ(ExitStatusFromResult(static_cast<HRESULT>(c.result)), c.status) << std::hex << c.result;
#endif
  }
}

TEST(ResultCodesTest, FormatsLowerCaseHexWithoutPrefixOrLeadingZeros) {
  EXPECT_EQ(FormatResultCode(static_cast<HRESULT>(0x80070002u)), "80070002");
  EXPECT_EQ(FormatResultCode(kPspCompatible), "420064");
  EXPECT_EQ(FormatResultCode(S_OK), "0");
  EXPECT_EQ(FormatResultCode(E_UNEXPECTED), "8000ffff");
}

HRESULT PassesUp(HRESULT first, int* calls) {
  RETURN_IF_FAILED((++*calls, first));
  return S_FALSE;
}

TEST(ResultCodesTest, ReturnIfFailedEvaluatesOnce) {
  int calls = 0;
  EXPECT_EQ(PassesUp(E_FAIL, &calls), E_FAIL);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(PassesUp(S_OK, &calls), S_FALSE);
  EXPECT_EQ(calls, 2);
}

}  // namespace
