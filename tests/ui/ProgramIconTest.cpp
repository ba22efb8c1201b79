#include "ui/ProgramIcon.h"

#include <gtest/gtest.h>

#include <QImage>

using quorvane::programIconImage;

// The desktop's icons are the window's icon drawn again: at 32 pixels the
// square holds exactly the window's 30 x 32 picture, centred.
TEST(ProgramIconSizes, ThirtyTwoSquareIsTheWindowIconCentred)
{
    const QImage window = programIconImage();
    const QImage square = programIconImage(32);
    ASSERT_EQ(square.size(), QSize(32, 32));
    EXPECT_EQ(square.copy(1, 0, 30, 32), window);
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(qAlpha(square.pixel(0, y)), 0) << "left column, row " << y;
        EXPECT_EQ(qAlpha(square.pixel(31, y)), 0) << "right column, row " << y;
    }
}

class ProgramIconSize : public testing::TestWithParam<int> {};

TEST_P(ProgramIconSize, SquareWithThePictureScaledToFit)
{
    const int side = GetParam();
    const QImage icon = programIconImage(side);
    ASSERT_EQ(icon.size(), QSize(side, side));
    EXPECT_TRUE(icon.hasAlphaChannel());
    const double scale = side / 32.0;
    auto alphaAt = [&](double x, double y) {
        return qAlpha(icon.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)));
    };
    // See-through corners; the drum's middle and the arrow's shaft opaque.
    EXPECT_EQ(alphaAt(0, 31), 0);
    EXPECT_EQ(alphaAt(31, 0), 0);
    EXPECT_EQ(alphaAt(11, 15), 255);
    EXPECT_EQ(alphaAt(24.5, 16), 255);
}

INSTANTIATE_TEST_SUITE_P(Hicolor, ProgramIconSize, testing::Values(16, 32, 48, 64, 128, 256));
