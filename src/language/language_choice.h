#pragma once
// Which language the game is played in. The default is the loaded game's own language, so a
// choice of the game's own language and the default patch nothing.

#include <cstdint>
#include <string_view>

enum LanguageChoice : uint8_t {
  kLanguageDefault = 0,
  kLanguageEnglish = 1,
  kLanguageJapanese = 2,
};

// "default" and the empty text, "en" or "english", "ja" or "japanese", in exactly these
// letters. Any other text gives false and leaves choice as it was.
bool parse_language(std::string_view text, LanguageChoice& choice);

// "en", "ja", or "default" for anything else.
const char* language_name(LanguageChoice choice);

// True when the chosen language is the other game's (English on the prototype, Japanese on the
// US release), so the language build must re-typeset the game.
bool needs_translation(LanguageChoice choice, int version);
