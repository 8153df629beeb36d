#pragma once
// The one way the system shows a message box: a plain box with an OK button, no parent window,
// usable before SDL is initialised. Tests put their own handler in its place.

#include <cstddef>
#include <cstdint>
#include <string>

enum class MessageBoxKind : uint8_t { kError, kWarning };

// Longer texts make boxes taller than the screen on some systems.
constexpr size_t kMessageBoxTextLimit = 1500;

// At most max_bytes of text, cut before a UTF-8 character that would not fit whole.
std::string cut_at_character(const std::string& text, size_t max_bytes);

// Shows the text cut to kMessageBoxTextLimit; a box that can't be shown is not reported.
void show_message_box(MessageBoxKind kind, const char* title, const std::string& text);

// Receives the box's (already cut) text instead of the system; null gives the system box back.
using MessageBoxHandler = void (*)(MessageBoxKind kind, const char* title, const std::string& text);
void set_message_box_handler(MessageBoxHandler handler);
