#include <gtest/gtest.h>
TEST(GltfValidator, Placeholder) {}
