/*
 * Feeds sample texts to append_xml_escaped, joins the pieces its callback receives and compares
 * the result with the expected escaping, while single quotes, tabs, line ends and non-ASCII text
 * must pass unchanged.
 */
#include "workbook/xml_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace harvolin {
namespace {

TEST(XmlEscapeTest, MarkupCharactersBecomeEntitiesAndTheRestStays) {
  const struct {
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"", ""},
      {"plain 当せん 'single'", "plain 当せん 'single'"},
      {"&", "&amp;"},
      {"A & B <C> \"D\"", "A &amp; B &lt;C&gt; &quot;D&quot;"},
      {"&&<<>>\"\"", "&amp;&amp;&lt;&lt;&gt;&gt;&quot;&quot;"},
      {"&amp;", "&amp;amp;"},  // an entity in the text is text too
      {"tab\tline\n", "tab\tline\n"},
  };
  for (const auto& c : cases) {
    std::string escaped;
    int empty_pieces = 0;
    append_xml_escaped(c.text, [&](std::string_view piece) {
      // The bool counts as 1 for an empty piece, so the empty text too must not be reported as a
      // piece.
      empty_pieces += piece.empty();
      escaped += piece;
    });
    EXPECT_EQ(escaped, c.escaped) << c.text;
    EXPECT_EQ(empty_pieces, 0) << c.text;
  }
}

}  // namespace
}  // namespace harvolin
