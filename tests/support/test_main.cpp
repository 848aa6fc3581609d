// The main of every test program. It runs the cases as GoogleTest's own main
// does, and ends with KORVEX_SKIPPED_STATUS (set by tests/CMakeLists.txt, which
// gives CTest the same number) when every case that ran was skipped and none
// failed, so that CTest reports the program as skipped, not as passed.
#include <gtest/gtest.h>

#ifndef KORVEX_SKIPPED_STATUS
#error "KORVEX_SKIPPED_STATUS comes from tests/CMakeLists.txt"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (status == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
      run.failed_test_count() == 0)
    return KORVEX_SKIPPED_STATUS;
  return status;
}
