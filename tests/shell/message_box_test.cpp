/*
 * Checks that message box text is shortened to a byte limit without splitting a UTF-8 character,
 * first through the cutting function alone and then along the whole path to an installed handler.
 * For the second check a recorder replaces the real box, leaves title and text in two globals, and
 * is taken out again before they are compared.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
  const char* name;
  std::string text;
  size_t limit;
  std::string kept;
};

TEST(MessageBoxText, CutsOnlyBetweenCharacters) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // Limits count bytes: "abcd" plus the three-byte sign makes 7, and a cut at 5 would keep one
  // byte of the sign, so the cut falls back to 4.
  const CutCase cases[] = {
      {"short text is kept", "abc", 5, "abc"},
      {"text of exactly the limit is kept", "abcde", 5, "abcde"},
      {"ASCII is cut at the limit", "abcdef", 5, "abcde"},
      {"a character that would be split goes whole", "abcd" + euro, 5, "abcd"},
      {"a character ending at the limit stays", "ab" + euro + "z", 5, "ab" + euro},
      {"the last continuation byte would be cut", "abc" + euro, 5, "abc"},
      {"a four-byte character at the start", "\xF0\x9F\x98\x80" "a", 3, ""},
      {"stray continuation bytes are cut at the limit", "ab\x80\x80\x80\x80", 4, "ab\x80\x80"},
      {"ASCII before stray bytes stays", "a\x80\x80\x80\x80", 2, "a\x80"},
  };
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cut_at_character(row.text, row.limit), row.kept);
  }
}

std::string shown_text;
const char* shown_title = nullptr;

void record_box(MessageBoxKind, const char* title, const std::string& text) {
  shown_title = title;
  shown_text = text;
}

TEST(MessageBox, HandlerReceivesTheTextCutToTheLimit) {
  set_message_box_handler(record_box);
  // 1,499 ASCII bytes and a two-byte character that would end at byte 1,501.
  const std::string text = std::string(1499, 'x') + "\xC3\xA9" + "tail";
  show_message_box(MessageBoxKind::kWarning, "title", text);
  set_message_box_handler(nullptr);
  EXPECT_STREQ(shown_title, "title");
  EXPECT_EQ(shown_text, std::string(1499, 'x'));
  EXPECT_EQ(kMessageBoxTextLimit, 1500u);
}

}  // namespace
