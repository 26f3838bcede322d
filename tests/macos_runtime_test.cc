#include "macos_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dth {
namespace {

using ::testing::StartsWith;

// Elsewhere than on macOS the libraries are not there: loading fails with the path, and
// nothing is called.
TEST(MacosRuntimeTest, LoadingFailsCleanlyWhereTheLibrariesAreMissing) {
  auto rt = loadObjcRuntime();
  ASSERT_FALSE(rt);
  EXPECT_THAT(rt.error().message(), StartsWith("load /usr/lib/libobjc.A.dylib: "));
  // The reason once, not the path a second time.
  EXPECT_EQ(rt.error().message().find("/usr/lib/libobjc.A.dylib", 6), std::string::npos)
      << rt.error().message();
  auto ls = loadLaunchServices();
  ASSERT_FALSE(ls);
  EXPECT_THAT(
      ls.error().message(),
      StartsWith("load /System/Library/Frameworks/CoreFoundation.framework/CoreFoundation: "));
}

}  // namespace
}  // namespace dth
