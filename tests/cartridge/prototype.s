; Test cartridge standing in for the Japanese prototype. After crc_forge patches bank 0's last
; four bytes, its CRC-32 (everything after the header) is the prototype row's, $21E28F50.

CART_REGION = 'J'

.include "common.inc"

zb_bank 7
cart_ident:
    .byte "ZORBLAX TEST CARTRIDGE: JAPANESE PROTOTYPE", 0

.include "prototype_font.inc"
.include "prototype_bubbles.inc"
