#pragma once
// The port's own texts in English and Japanese, looked up by key: the screens' fixed texts, the
// story pages and the speech bubbles. The language build re-typesets them into the games' fonts.

// One row: the key, then the Japanese text, then the English text (UTF-8, "\n" ends a line).
// An empty text means the port has none of its own: the game's own text stays.
struct TextRow {
  const char* key;
  const char* japanese;
  const char* english;
};

inline constexpr int kTextRowCount = 75;
extern const TextRow kTextTable[kTextRowCount];

// The text of key in the chosen language, possibly empty, or null when no row has the key. An
// empty text never falls back to the other language.
const char* find_text(const char* key, bool japanese);
