#include <corvin/core.hpp>

#include <gtest/gtest.h>

TEST(Core, Placeholder) { EXPECT_TRUE(corvin::whitespace.contains('\t')); }
