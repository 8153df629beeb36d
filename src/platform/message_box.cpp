#include "platform/message_box.h"

#include <SDL3/SDL_messagebox.h>

namespace {

MessageBoxHandler message_box_handler = nullptr;

bool is_continuation_byte(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// Bytes of the character a lead byte starts; 1 for ASCII and for bytes that start nothing.
size_t sequence_length(char lead) {
  const uint8_t byte = static_cast<uint8_t>(lead);
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  if ((byte & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string cut_at_character(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Walk back from the first byte dropped to the lead byte of its character (a character has
  // at most three continuation bytes); when that character does not end inside the kept part,
  // it goes whole. Stray continuation bytes belong to no character and are cut anywhere.
  size_t start = max_bytes;
  while (start > 0 && max_bytes - start < 3 && is_continuation_byte(text[start])) --start;
  const bool splits_a_character =
      !is_continuation_byte(text[start]) && start + sequence_length(text[start]) > max_bytes;
  return text.substr(0, splits_a_character ? start : max_bytes);
}

void show_message_box(MessageBoxKind kind, const char* title, const std::string& text) {
  const std::string shown = cut_at_character(text, kMessageBoxTextLimit);
  if (message_box_handler) {
    message_box_handler(kind, title, shown);
    return;
  }
  const SDL_MessageBoxFlags flags =
      kind == MessageBoxKind::kError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
  SDL_ShowSimpleMessageBox(flags, title, shown.c_str(), nullptr);
}

void set_message_box_handler(MessageBoxHandler handler) { message_box_handler = handler; }
