/*
 * Checks that the banner text fills exactly 80 columns, with its blocks, gaps and text in fixed
 * places.
 */
#include "app/console_text.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

TEST(BannerText, LayoutOfTheEightyColumns) {
  std::string_view b = BannerText();
  ASSERT_EQ(b.size(), 80u);
  EXPECT_EQ(b.substr(0, 3), "\xDB\xDB ");
  // Columns 34 to 49 stay blank.
  EXPECT_EQ(b.substr(34, 16), std::string(16, ' '));
  EXPECT_NE(b[3], ' ');
  EXPECT_NE(b[50], ' ');
  EXPECT_EQ(b[68], ' ');
  EXPECT_EQ(b.substr(69), "\xDB\xDB\xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1\xB0");
}

}  // namespace
}  // namespace playqrt
