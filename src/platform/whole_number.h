#pragma once
// Numbers read from text that players and other programs write: the whole text in decimal and
// in the number's range. "-1" for an unsigned number, "1e9", "12x" and a value past the range
// are refused, so a bad number never turns into a wrapped or cut-off one.

#include <charconv>
#include <string_view>
#include <system_error>

template <typename Number>
bool parse_whole_decimal(std::string_view text, Number& value) {
  Number read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  value = read;
  return true;
}
