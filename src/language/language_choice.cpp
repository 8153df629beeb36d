/*
 * Translates between language names and LanguageChoice values and decides whether a choice calls
 * for a language build.
 */
#include "language/language_choice.h"

bool parse_language(std::string_view text, LanguageChoice& choice) {
  if (text.empty() || text == "default") {
    choice = kLanguageDefault;
  } else if (text == "en" || text == "english") {
    choice = kLanguageEnglish;
  } else if (text == "ja" || text == "japanese") {
    choice = kLanguageJapanese;
  } else {
    return false;
  }
  return true;
}

const char* language_name(LanguageChoice choice) {
  switch (choice) {
    case kLanguageEnglish: return "en";
    case kLanguageJapanese: return "ja";
    default: return "default";
  }
}

// Version 1 is the prototype and 0 the US release; the default choice and any other version give
// false.
bool needs_translation(LanguageChoice choice, int version) {
  return (version == 1 && choice == kLanguageEnglish) || (version == 0 && choice == kLanguageJapanese);
}
