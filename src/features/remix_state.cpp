/*
 * Puts the slot rounds, sprite tags and saved round back to their "none" values, 0xFF or -1.
 */
#include "features/remix_state.h"

void reset_remix_state(RemixState& state) {
  state.slot_round.fill(0xFF);
  state.current_owner_tag = kNoTag;
  state.enemy_home_round.fill(0xFF);
  state.sprite_owner_tag.fill(kNoTag);
  state.sprite_view_tag.fill(kNoTag);
  state.sprite_room_tag.fill(kNoTag);
  state.sprite_room_view.fill(kNoTag);
  state.saved_round_number = -1;
}
