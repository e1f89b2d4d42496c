// SPDX-License-Identifier: BSD-2-Clause
// analysis_test.cpp: the PSNR formula and the map of rebuilt 16x8 blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis.h"
#include "frame_buffer.h"

namespace {

using tool::Field;

tool::Frame filled(const y4m::Format& format, uint8_t value) {
    tool::Frame frame(format);
    for (int p = 0; p < frame.plane_count(); ++p)
        for (int r = 0; r < frame.plane(p).height(); ++r)
            for (int c = 0; c < frame.plane(p).width(); ++c) frame.plane(p).row(r)[c] = value;
    return frame;
}

TEST(Psnr, TenLogOfPeakOverMeanSquaredErrorPerPlane) {
    const y4m::Format format{17, 9, y4m::Chroma::k420};
    const tool::Frame a = filled(format, 100);
    tool::Frame b = filled(format, 100);
    // Luma: one sample off by 17 of 153 samples (MSE 289 / 153); U off by 1 everywhere; V equal.
    b.plane(0).row(8)[16] = 117;
    for (int r = 0; r < b.plane(1).height(); ++r)
        for (int c = 0; c < b.plane(1).width(); ++c) b.plane(1).row(r)[c] = 101;
    tool::PsnrMeter meter;
    meter.add(a, b);
    EXPECT_NEAR(meter.psnr(0), 10 * std::log10(255.0 * 255.0 / (289.0 / 153.0)), 1e-9);
    EXPECT_NEAR(meter.psnr(1), 10 * std::log10(255.0 * 255.0), 1e-9);
    EXPECT_TRUE(std::isinf(meter.psnr(2)));
    EXPECT_EQ(meter.summary(), "Y 45.37 U 48.13 V inf dB");
    // Over a sequence the squared errors and the samples add up: a second identical frame
    // halves the luma MSE.
    meter.add(a, a);
    EXPECT_NEAR(meter.psnr(0), 10 * std::log10(255.0 * 255.0 / (289.0 / 306.0)), 1e-9);
    EXPECT_EQ(meter.frames(), 2u);
}

TEST(BlockMap, OnlyMissingRowsOfABlockMarkIt) {
    // 40 x 40: three blocks a band (the last one 8 wide), 19 missing lines in bands of 8, 8, 3.
    const y4m::Format format{40, 40, y4m::Chroma::kMono};
    struct Case {
        Field field;
        int row, column;
        int band, block;  // -1: no block is marked
    };
    const Case cases[] = {
        {Field::kTop, 1, 0, 0, 0},        // first missing row, first block
        {Field::kTop, 15, 17, 0, 1},      // last missing row of band 0
        {Field::kTop, 17, 39, 1, 2},      // band 1, the narrow last block
        {Field::kTop, 37, 5, 2, 0},       // the short last band
        {Field::kTop, 2, 5, -1, -1},      // a kept row
        {Field::kTop, 39, 5, -1, -1},     // the edge row: a copy, in no block
        {Field::kBottom, 2, 20, 0, 1},    // first missing row with the bottom field kept
        {Field::kBottom, 0, 20, -1, -1},  // the edge row
        {Field::kBottom, 38, 20, 2, 1},  {Field::kBottom, 1, 20, -1, -1},  // a kept row
    };
    for (const Case& c : cases) {
        const tool::Frame before = filled(format, 50);
        tool::Frame after = filled(format, 50);
        after.plane(0).row(c.row)[c.column] = 51;
        const tool::BlockMap map =
            tool::map_rebuilt_blocks(before.plane(0), after.plane(0), c.field);
        EXPECT_EQ(map.columns, 3);
        EXPECT_EQ(map.bands, 3);
        EXPECT_EQ(map.rebuilt_count(), c.band < 0 ? 0u : 1u) << "row " << c.row;
        if (c.band >= 0) {
            EXPECT_EQ(map.rebuilt[static_cast<size_t>(c.band * 3 + c.block)], 1) << "row " << c.row;
        }
    }
}

}  // namespace
