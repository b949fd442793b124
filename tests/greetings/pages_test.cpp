#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scenes/greetings.h"

namespace {

// Which lines of each page carry text, numbered from 1.
const std::set<int> kLinesWithText[GreetingsPageCount] = {
    {2, 4, 6, 8},
    {2, 5, 8},
    {2, 4, 6, 9},
    {2, 5, 7},
    {2, 5, 7, 8},
    {2, 5, 6, 8},
    {2, 5, 7},
    {2, 5, 7, 9},
    {2, 5, 7},
    {2, 5, 7},
    {1, 2, 4, 5, 6, 7, 8, 9},
    {1, 2, 3, 4, 5, 6, 7, 8},
    {2, 5, 8},
    {1, 3, 5, 7, 9},
    {1, 2, 3, 5, 6, 8, 9},
    {1, 2, 4, 5, 7, 8, 9},
    {1, 2, 3, 4, 5, 6, 7, 8, 9},
    {2, 3, 4, 5, 6, 7, 8},
    {2, 3, 5, 7},
    {2, 3, 6, 7},
    {2, 4, 7, 8, 9},
    {2, 4, 5, 6, 8},
    {1, 2, 4, 5, 6, 8, 9},
    {2, 4, 5, 7, 8},
};

bool HasGlyph(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string(" !?/-:").find(c) != std::string::npos;
}

TEST(GreetingsPages, FitTheLineTableAndTheFont) {
  for (int p = 0; p < GreetingsPageCount; ++p) {
    std::set<int> with_text;
    for (int i = 0; i < PageLineCount; ++i) {
      std::string_view line = GreetingsPages[p][size_t(i)];
      SCOPED_TRACE("page " + std::to_string(p + 1) + " line " + std::to_string(i + 1) + ": " +
                   std::string(line));
      if (line.empty()) continue;
      with_text.insert(i + 1);
      EXPECT_LE(line.size(), PageLineLength);
      EXPECT_NE(line.front(), ' ');  // a padded line would sit off centre
      EXPECT_NE(line.back(), ' ');
      for (char c : line) EXPECT_TRUE(HasGlyph(c)) << "'" << c << "'";
    }
    EXPECT_EQ(with_text, kLinesWithText[p]) << "page " << p + 1;
  }
}

}  // namespace
