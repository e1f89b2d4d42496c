// smoke_test.cpp: first light of the public interface.
#include <gtest/gtest.h>

#include "deinterlace.h"

TEST(Smoke, VersionAndQuery) {
    EXPECT_EQ(GetDeinterlaceVersionInfo(), GetDeinterlaceVersionInfo());
    EXPECT_EQ(IsFrameReusableSafe(2002), 0);
    EXPECT_EQ(IsFrameReusableSafe(2009), -1);
}
