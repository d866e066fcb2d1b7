// The store of rows' pictures: which lines get one, what the budget keeps and what goes first.
#include "app/qt/row_images.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace vestrel {
namespace {

// A picture of `bytes` bytes at 4 bytes a pixel, in a colour that tells it apart.
QImage Picture(int bytes, QRgb colour) {
    QImage image(bytes / 4, 1, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(colour));
    return image;
}

TEST(RowImages, ALineIsWorthAPictureFromItsSecondPaint) {
    TRowImages store(1 << 20);
    EXPECT_FALSE(store.PaintedBefore("aa:bb:cc:dd:ee:01"));
    EXPECT_FALSE(store.PaintedBefore("aa:bb:cc:dd:ee:02"));
    EXPECT_TRUE(store.PaintedBefore("aa:bb:cc:dd:ee:01"));
    EXPECT_EQ(store.Find("aa:bb:cc:dd:ee:01"), nullptr) << "no picture until one is kept";
    store.Keep("aa:bb:cc:dd:ee:01", Picture(400, 0xff0000));
    const QImage* found = store.Find("aa:bb:cc:dd:ee:01");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pixel(0, 0), QColor(0xff0000).rgb());
    EXPECT_EQ(store.Find("aa:bb:cc:dd:ee:0"), nullptr) << "the whole text is the key";

    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(store.Bytes(), 0u);
    EXPECT_FALSE(store.PaintedBefore("aa:bb:cc:dd:ee:02")) << "a cleared store forgets paints";
}

TEST(RowImages, TheBudgetKeepsTheMostRecentlyUsed) {
    TRowImages store(1000);
    store.Keep("a", Picture(400, 0x010101));
    store.Keep("b", Picture(400, 0x020202));
    ASSERT_NE(store.Find("a"), nullptr);  // now "b" is the least recently used
    store.Keep("c", Picture(400, 0x030303));
    EXPECT_NE(store.Find("a"), nullptr);
    EXPECT_EQ(store.Find("b"), nullptr);
    EXPECT_NE(store.Find("c"), nullptr);
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_EQ(store.Bytes(), 800u);

    store.Keep("a", Picture(200, 0x040404));  // a new picture replaces the old one
    EXPECT_EQ(store.Bytes(), 600u);
    EXPECT_EQ(store.Find("a")->pixel(0, 0), QColor(0x040404).rgb());

    store.Keep("huge", Picture(1200, 0x050505));
    EXPECT_EQ(store.Find("huge"), nullptr) << "larger than the whole budget";
    EXPECT_EQ(store.Count(), 2u) << "and nothing went for it";
}

}  // namespace
}  // namespace vestrel
