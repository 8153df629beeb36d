#pragma once
// A message-box handler for tests: it records the boxes instead of showing them.

#include <string>
#include <vector>

#include "platform/message_box.h"

struct ShownBox {
  MessageBoxKind kind;
  std::string title;
  std::string text;
};
inline std::vector<ShownBox> shown_boxes;
inline void record_box(MessageBoxKind kind, const char* title, const std::string& text) {
  shown_boxes.push_back(ShownBox{kind, title, text});
}
