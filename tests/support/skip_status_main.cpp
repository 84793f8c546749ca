// GoogleTest's usual main, but a run in which a test skipped and none failed
// ends with status 77, which the tests' registration names as the skip
// status: CTest then reports the program as skipped instead of counting a
// GTEST_SKIP as a pass.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
  return status;
}
