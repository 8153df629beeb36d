; Test cartridge standing in for the Japanese prototype. After crc_forge patches bank 0's last
; four bytes, its CRC-32 (everything after the header) is the prototype row's, $21E28F50.

CART_REGION = 'J'

.include "common.inc"
.include "remix_tables.inc"

zb_bank 7
cart_ident:
    .byte "ZORBLAX TEST CARTRIDGE: JAPANESE PROTOTYPE", 0
remix_room_tables
remix_enemy_tables

zb_bank 4
remix_bank4:
remix_boss_counts

zb_bank 2
remix_bank2:
remix_door_tables

zb_bank 3
remix_bank3:
remix_map_data

zb_bank 6
remix_bank6:
remix_colour_tables
