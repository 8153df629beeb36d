; Test cartridge standing in for the US release. After crc_forge patches bank 0's last four
; bytes, its CRC-32 (everything after the header) is the US row's, $02B9E7C2.

CART_REGION = 'U'

.include "common.inc"

zb_bank 7
cart_ident:
    .byte "ZORBLAX TEST CARTRIDGE: US RELEASE", 0
