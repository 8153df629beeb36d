#pragma once
// The Remix record each Machine carries: a copy of the game's unshuffled Remix tables, read once
// per game, and the run-time state of the boss and enemy hooks and of the sprite tagging that
// the renderer reads. The renderer's own carry state and the current group tag live on the
// Machine itself, next to the renderer's other fields.

#include <array>
#include <cstdint>

template <std::size_t Count>
constexpr std::array<uint8_t, Count> filled_bytes(uint8_t value) {
  std::array<uint8_t, Count> bytes{};
  bytes.fill(value);
  return bytes;
}

constexpr uint8_t kNoTag = 0xFF;
constexpr int kRooms = 16;
constexpr int kRounds = 8;
constexpr int kObjectSlots = 12;
constexpr int kSprites = 64;

struct RemixRoomRow {
  uint8_t map_bank = 0;
  uint16_t block_ptr = 0;
  uint16_t layout_ptr = 0;
  uint16_t ptr_c = 0;
  uint16_t ptr_d = 0;
};

struct RemixState {
  uint8_t active = 0;  // the run-time hooks act only while this is set
  std::array<uint8_t, 64> enemy_home_round = filled_bytes<64>(0xFF);
  std::array<uint8_t, kRooms> room_sprite_chr{};
  std::array<std::array<uint8_t, 12>, kRooms> room_colours_b{};
  std::array<uint8_t, kRooms> room_bg_chr{};
  std::array<std::array<uint8_t, 13>, kRooms> room_colours_a{};
  std::array<RemixRoomRow, kRooms> room_rows{};
  std::array<std::array<uint8_t, 8>, kRounds> boss_slots{};
  std::array<std::array<uint8_t, 8>, kRounds> slot_present{};
  uint8_t tables_read = 0;
  // One entry per object slot the game has (0-11), so every door the hooks see has its own.
  std::array<uint8_t, kObjectSlots> slot_round = filled_bytes<kObjectSlots>(0xFF);
  int32_t saved_round_number = -1;
  uint8_t current_owner_tag = kNoTag;
  std::array<uint8_t, kSprites> sprite_owner_tag = filled_bytes<kSprites>(kNoTag);
  std::array<uint32_t, kSprites> sprite_tag_stamp{};
  std::array<uint8_t, kSprites> sprite_view_tag = filled_bytes<kSprites>(kNoTag);
  uint8_t pending_slot_round = 0xFF;
  uint8_t pending_slot_flag = 0;
  std::array<uint8_t, kObjectSlots> slot_flag{};
  uint8_t boss_room_tagging = 0;
  std::array<uint8_t, 16> slot_style{};
  int8_t totem_slot = -1;
  uint64_t totem_frame = 0;
  std::array<uint8_t, kSprites> sprite_room_tag = filled_bytes<kSprites>(kNoTag);
  std::array<uint8_t, kSprites> sprite_room_view = filled_bytes<kSprites>(kNoTag);
};

// Clears the run-time boss and sprite-tag state; leaves `active` and the copied tables alone.
void reset_remix_state(RemixState& state);
