#include "foundation/Numbers.h"

#include <gtest/gtest.h>

using namespace relvano::foundation;

TEST(NumbersTest, HexToDecReadsFields) {
    EXPECT_EQ(HexToDec(u"0FA0"), 4000.0);
}
