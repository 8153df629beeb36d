; Test cartridge standing in for the Japanese prototype. After crc_forge patches bank 0's last
; four bytes, its CRC-32 (everything after the header) is the prototype row's, $21E28F50.
;
; A small program built around the places the translated prototype depends on: every hook site
; holds the instruction the port expects there, the fixed-bank particulars (reset stub, vertical
; blank wait and the routine its passes call, sprite-0 wait, the way into the RAM routine at
; $0191, the push-and-RTS table, the NMI's RTI) are in place, every seed PC of banks 4 and 5 is
; an instruction start, and the last instruction starts are the prototype's ($FFDC, $9F81,
; $BE2D). The fixed bank is laid out as the prototype's fifteen runs of code, each with the
; prototype's number of instructions: real code where the sites and particulars need it, plain
; instructions behind it, and data between the runs. Anything else is free.
;
; The title screen's demo passes every site each frame:
;
;   each frame   the main loop at $C0F0 waits for the NMI in the wait at $C066 (INC $36 at
;                $C24B), then runs the twelve tasks of the tables at $C13B-$C182 (banks 4 and 5
;                and the fixed bank, each entered by the RTS at $C134), and ends with the
;                sprite-0 split;
;   the tasks    bank 4 passes its eight sites (the round start by the title menu's password
;                path, Y = 2, which no run is timed on), calls the fixed bank and jumps through
;                ($0010); bank 5 enters through its four vectors, passes its eleven sites, calls
;                the fixed bank and jumps through ($0012); the fixed bank's own task passes the
;                music driver (a note on pulse 1 every 32 frames through $0191), the Remix,
;                bubble and door sites and tags a sprite;
;   the picture  bands of tiles 1-3 over a checkerboard, scrolled left one pixel a frame above
;                the split line, and five sprites;
;   evidence     frame_count ($0302-$0303, low byte first) counts frames; region_mark ($0300)
;                holds 'J' once bank 4 has run, bank5_mark ($0301) $B5 once bank 5 has; the
;                counters at $0304-$030F count the passes of the places named there.
;
; Start there begins a game that runs through the port's run tracking as the prototype's does,
; with the same timing as the US cartridge's (the game's own pieces are stand-ins, the hook
; sites the prototype's). Each frame of it enters bank 4 through task 11's entry, which the task
; loop skips:
;
;   new game     full health (STA $9E at $8298), the round start with Y = 3 (STY $4D at $8355,
;                then STX ScreenId), round 1; with the ending chosen (ScreenId 9) straight to the
;                credits;
;   each round   30 frames of its start screen, then LDA #0 at $81FC (the clock starts with round
;                1), then 60 frames of play at 10 points a frame; the next round, up to round 9;
;   round 9      at the end of its play the final boss falls in bank 5, entered through task 3's
;                entry: BossesLeft ($58) 1 at LDA #$20 at $9C0C, then 0 at LDA $4C at $9C70;
;   the credits  the end screen (おわり in the font of CHR bank $1F) for 120 frames, then bit 6 of
;                $05C2; each frame after that passes the RTS at $9C8C with the controller in
;                $0469 ($80 A, $10 Start). When the port opens its result screen there (ScreenId
;                6), $8121 runs the continue/end screen from $825A, whose wait at $826E spans
;                frames through $C016 for good.

CART_REGION = 'J'
CART_OWN_PROGRAM = 1

.include "common.inc"
.include "remix_tables.inc"
.include "whole_game.inc"

MMC1_CONTROL_PORT = $9FFF
MMC1_CHR0_PORT    = $BFFF
MMC1_CHR1_PORT    = $DFFF
MMC1_PRG_PORT     = $FFFF

MMC1_SETUP      = %11111        ; 4 KB CHR banks, PRG mode 3, horizontal mirroring
PPUCTRL_NMI     = $80
PPUMASK_ON      = $1E
TASK_COUNT      = 12
GAME_TASK       = 11            ; bank 4's entry $8000, which the task loop skips
BOSS_TASK       = 3             ; bank 5's entry $8003

; Zero page, where the prototype keeps it
pointer_10      = $0010         ; JMP ($0010)
pointer_12      = $0012         ; JMP ($0012)
shift_scratch   = $0018
channel_value   = $001E
vblank_flag     = $0036         ; the NMI's INC, the wait's LDA
task_index      = $0038
task_bytes      = $0039         ; $0039-$003B, from the three tables
finish_state    = $004C         ; GameMode
game_state      = $004D         ; GameState
bosses_left     = $0058         ; BossesLeft
door_pointer    = $007D
score_digits    = $008A         ; $008A-$008F, one decimal digit a byte, ones first
round_number    = $0097         ; RoundNumber
player_health   = $009E         ; PlayerHealth, 12 when full

oam_shadow      = $0200
frame_count     = $0302
camera_x        = $0304
task_runs       = $0305         ; tasks entered through the push-and-RTS
fixed_task_runs = $0306
bank4_runs      = $0307
bank4_jump_runs = $0308         ; arrivals at $9A4E through JMP ($0010)
bank5_runs      = $0309         ; entries through bank 5's four vectors
bank5_jump_runs = $030A         ; arrivals at $8AD4 through JMP ($0012)
totem_runs      = $030B         ; passes of bank 5's routine at $9D42
fixed_calls     = $030C         ; calls of $CBC1 from bank 5
music_notes     = $030D
screen_id       = $032F         ; ScreenId
result_page     = $0468
result_wait     = $0469         ; the game's controller byte
result_registers = $0490        ; indexed by Y
run_flag        = $05C2
ram_routine     = $0191         ; STA abs / RTS, installed at start-up

HEALTH_FULL     = $0C
SCREEN_RESULT   = 6             ; ScreenId of the result screen, set by the run-finished hook
THE_END_AT      = $208E         ; row 4, column 14

.macro mmc1_load port
    sta port
    lsr a
    sta port
    lsr a
    sta port
    lsr a
    sta port
    lsr a
    sta port
.endmacro

; The last instruction of a run of the fixed bank, an RTS at last, after plain instructions that
; fill the room behind the run's code. In each run one gap is filled with zb_fill_to and a count
; instead, which gives the run the prototype's number of instructions; the cartridge's test names
; a run whose count is off.
.macro zb_run_end last
    zb_code_to last
    rts
.endmacro

; =============================================================================================
; Fixed bank

zb_bank 7

; ---------------------------------------------------------------------------------------------
; Run $C000-$C138 (148 instructions): the waits, start-up and the task loop

fixed_bank:
    rts                         ; $C000: the first run's start

; The polled vertical blank wait; the PRG banks call it too. While the result screen is up it
; lets a frame go by, so that the continue/end screen's wait spans frames as the game's does.
    zb_code_to $C016
poll_vblank:
    pha
    txa
    pha
    tya
    pha
@wait:
    lda PPUSTATUS
    bpl @wait
    lda screen_id
    cmp #SCREEN_RESULT
    bne @done
    jsr wait_frame
@done:
    pla
    tay
    pla
    tax
    pla
    rts

; The split between the scrolled playfield and the still lower part: the scroll goes back to
; 0 once sprite 0 is hit.
    zb_code_to $C03F
sprite0_wait:
    bit PPUSTATUS
    bvc sprite0_wait
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    rts

; The frame's wait: the flag the NMI sets, stepping the shift register each pass.
    zb_code_to $C062
wait_frame:
    lda #0
    sta vblank_flag
    zb_here $C066
@wait:
    jsr step_shift_register
    lda vblank_flag
    beq @wait
    rts

; Power-on, after the reset code at $FF80.
    zb_fill_to $C091, 12
power_on:
    lda #0
    tax
@clear_ram:
    sta $0000,x
    sta $0100,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear_ram
    ; The shift register must not be all zero, or it stays so.
    lda #$A5
    sta $045F
    lda #$3C
    sta $0460
    ; The music's RAM routine: STA $4000 / RTS, its operand set before each jump.
    lda #$8D
    sta ram_routine
    lda #$00
    sta ram_routine+1
    lda #$40
    sta ram_routine+2
    lda #$60
    sta ram_routine+3
    jsr init_video
    lda #PPUCTRL_NMI
    sta PPUCTRL
    jmp main_loop

; A game's frame instead of the title's tasks.
game_frame:
    jsr play_game
    jmp tasks_done

    zb_code_to $C0F0
main_loop:
    jsr wait_frame
    jsr frame_start
    bcs game_frame
    zb_here $C0F8
    lda #$FF
    sta task_index
    zb_here $C0FC
next_task:
    inc task_index
    ldx task_index
    cpx #TASK_COUNT
    bcs tasks_done
    lda task_bank,x
    bmi next_task
    jsr select_prg_bank
    ldx task_index
    nop
    nop
    nop
    nop
    nop
    nop
    zb_here $C114
    lda task_byte_0,x
    sta task_bytes
    lda task_byte_1,x
    sta task_bytes+1
    lda task_byte_2,x
    sta task_bytes+2
    ldx task_index
    nop
    zb_here $C126
    jsr dispatch_jump
    jmp next_task
    zb_here $C12C
dispatch_jump:
    lda task_high,x
    pha
    lda task_low,x
    pha
    rts
    zb_here $C135
tasks_done:
    jsr frame_end
    zb_here $C138
    jmp main_loop

; Each target less one, as the RTS adds one. Task 11 is skipped; a game's frames enter bank 4
; through it.
.define TASK_TARGETS $8000-1, $81DA-1, $8000-1, $8003-1, $8006-1, $8009-1, $C183-1, $8247-1, $99FC-1, $A065-1, $C183-1, $8000-1

zb_at $C13B
task_byte_0:
    .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
task_byte_1:
    .byte $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B
task_low:
    .lobytes TASK_TARGETS
task_high:
    .hibytes TASK_TARGETS
task_byte_2:
    .byte $20, $21, $22, $23, $24, $25, $26, $27, $28, $29, $2A, $2B
task_bank:
    .byte 4, 4, 5, 5, 5, 5, 4, 4, 4, 5, 5, $80

; ---------------------------------------------------------------------------------------------
; Run $C183-$C8E9 (928 instructions): the fixed bank's task, the NMI, the frame's work, the
; game's controller and end screen, the bank select and the shift register's routine

    zb_here $C183
fixed_task_entry:
    jmp fixed_task

    zb_code_to $C196
door_state:
.ifdef PROTOTYPE_WITHOUT_A_SITE
    ldx shift_scratch           ; not the LDA zero page the Remix's door hook stands on
.else
    lda shift_scratch
.endif
    rts

; NMI: sprites, a read of $2002, the scroll; the count the frame's wait looks for.
    zb_code_to $C1EA
nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>oam_shadow
    sta OAM_DMA
    jsr nmi_ppu
    jmp count_vblank

    zb_code_to $C24B
count_vblank:
    inc vblank_flag
    pla
    tay
    pla
    tax
    pla
    zb_here $C252
irq:
    rti

; Task 6 (and 10): the fixed bank's own sites.
fixed_task:
    inc fixed_task_runs
    ldy task_index
    jsr door_state
    ldx #4                      ; sprite 1
    lda #1
    jsr tag_sprite_1
    lda #2
    jsr pick_boss
    ldy #0
    jsr clear_room
    jsr play_music
    lda #1
    jsr door_boss_1
    jsr bubble_start
    jsr bubble_page
    lda #2
    jsr door_boss_2
    lda #3
    jsr door_boss_3
    lda #<door_list
    sta door_pointer
    lda #>door_list
    sta door_pointer+1
    ldy #0
    jsr mark_door
    rts

; The frame's start: counts it and reads the controller; at the title the demo's sprites move.
; Carry set: a game is on.
frame_start:
    inc frame_count
    bne @counted
    inc frame_count+1
@counted:
    jsr read_pad
    lda game_phase
    beq @demo
    sec
    rts
@demo:
    inc camera_x
    ; Sprite 0 under the split line; sprites 1-4 march right at their own speeds.
    lda camera_x
    sta oam_shadow+3
    ldx #4
@sprites:
    txa
    clc
    adc oam_shadow+3,x
    sta oam_shadow+3,x
    inx
    inx
    inx
    inx
    cpx #20
    bne @sprites
    clc
    rts

; At the title, Start begins a game from the next frame on, once the demo's tasks have run.
frame_end:
    jsr sprite0_wait
    lda game_phase
    bne @done
    jsr check_start
@done:
    rts

nmi_ppu:
    bit PPUSTATUS
    lda camera_x
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #PPUCTRL_NMI
    sta PPUCTRL
    lda #PPUMASK_ON
    sta PPUMASK
    rts

; Rendering off while the palette, the nametable and the sprites go in.
init_video:
    lda #0
    sta PPUCTRL
    sta PPUMASK
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@palette:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @palette
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ; 30 rows: bands of tiles 1, 2 and 3 two rows each, then checkerboard, in turn.
    ldy #0
@row:
    tya
    lsr a
    and #3
    tax
    lda band_tiles,x
    ldx #32
@cell:
    sta PPUDATA
    dex
    bne @cell
    iny
    cpy #30
    bne @row
    lda #0
    ldx #64
@attributes:
    sta PPUDATA
    dex
    bne @attributes
    ; All sprites hidden, then sprites 0-4.
    ldx #0
    lda #$F8
@hide:
    sta oam_shadow,x
    inx
    bne @hide
    ldx #0
@sprite:
    lda sprite_start,x
    sta oam_shadow,x
    inx
    cpx #20
    bne @sprite
    lda #$0F
    sta APU_STATUS
    rts

; A note on pulse 1 every 32 frames, through the driver's sites and its RAM routine.
play_music:
    lda frame_count
    and #$1F
    bne @done
    inc music_notes
    ldx #0                      ; channel: pulse 1
    lda #$BF                    ; duty 2, constant volume 15
    sta channel_value
    jsr channel_value_site
    ldy #$00
    jsr write_apu
    lda frame_count
    lsr a
    lsr a
    and #$38
    clc
    adc #$80                    ; the period's low byte
    ldy #$01                    ; and its high bits
    jsr period_site
    pha
    lda #$02
    sta ram_routine+1
    pla
    jsr write_apu_raw
    lda #$08                    ; length counter 1, period bits 8-10
    ora channel_value
    ldy #$03
    jsr note_on_site
    jsr write_apu
@done:
    rts

; A = value, Y = register of $4000-$4003.
write_apu:
    sty ram_routine+1
write_apu_raw:
    ldy #0
    jmp music_write

game_controller

; A frame of a game: bank 4's part, then bank 5's when the final boss falls, each entered through
; a task's entry as the task loop enters them. The controller byte is the game's own from here on.
play_game:
    lda pad_now
    sta result_wait
    lda #4
    jsr select_prg_bank
    ldx #GAME_TASK
    jsr dispatch_jump
    lda boss_due
    beq @done
    lda #0
    sta boss_due
    lda #5
    jsr select_prg_bank
    ldx #BOSS_TASK
    jsr dispatch_jump
@done:
    rts

game_end_screen

set_up_mapper:
    lda #MMC1_SETUP
    mmc1_load MMC1_CONTROL_PORT
    rts

set_up_chr:
    lda #0
    mmc1_load MMC1_CHR0_PORT
    lda #1
    mmc1_load MMC1_CHR1_PORT
    rts

; The sprite tag of the drawn sprite at offset X (A = its tag).
    zb_code_to $C58E
tag_sprite_1:
    beq @tagged
    nop
    nop
    nop
    nop
    nop
@tagged:
    rts

    zb_code_to $C604
select_prg_bank:
    mmc1_load MMC1_PRG_PORT
    rts

    zb_code_to $C665
step_shift_register:
    lda $045F
    and #2
    sta shift_scratch
    lda $0460
    and #2
    eor shift_scratch
    clc
    beq @shift
    sec
@shift:
    ror $045F
    ror $0460
    ror $0461
    ror $0462
    ror $0463
    ror $0464
    ror $0465
    ror $0466
    rts

    zb_code_to $C6A1
pick_boss:
    asl a
    rts

    zb_code_to $C6BA
clear_room:
    sty $1A
    rts

    zb_fill_to $C8E9, 275
    rts

; ---------------------------------------------------------------------------------------------
; Runs $C8F3-$C9A3 (98), $C9AA-$CB10 (169) and $CB5F-$CB82 (19): plain instructions

zb_at $C8F3
    rts
    zb_fill_to $C9A3, 96
    rts

zb_at $C9AA
    rts
    zb_fill_to $CB10, 167
    rts

zb_at $CB5F
    rts
    zb_fill_to $CB82, 17
    rts

; ---------------------------------------------------------------------------------------------
; Run $CB87-$CEE8 (427 instructions): routines the banks call, and the music driver's sites

zb_at $CB87
    rts

; Called from bank 4 with A and Y.
    zb_code_to $CBB4
note_result_registers:
    sta result_registers,y
    rts

    zb_code_to $CBC1
count_fixed_call:
    inc fixed_calls
    rts

    zb_fill_to $CDC5, 246
note_on_site:
    sta $012D,y
    rts

    zb_code_to $CE2F
channel_value_site:
    lda channel_value
    rts

    zb_code_to $CEAA
period_site:
    sty channel_value
    rts

; A = value; ram_routine+1 = the register.
    zb_code_to $CED5
music_write:
    pha
    pla
    sec
    jmp ram_routine

    zb_run_end $CEE8

; ---------------------------------------------------------------------------------------------
; Run $CF2A-$CF68 (39): plain instructions

zb_at $CF2A
    rts
    zb_fill_to $CF68, 37
    rts

; ---------------------------------------------------------------------------------------------
; Run $D06F-$D267 (258 instructions): the Remix's door boss and the speech bubble's sites

zb_at $D06F
    rts

    zb_code_to $D091
door_boss_1:
    asl a
    nop
    nop
    nop
    zb_here $D095
bubble_start:
    tay
    rts

    zb_code_to $D0FB
bubble_page:
    ldx #6
    rts

    zb_fill_to $D267, 181
    rts

; ---------------------------------------------------------------------------------------------
; Run $D367-$D48D (128 instructions): the Remix's other door boss sites

zb_at $D367
    rts

    zb_fill_to $D44F, 93
door_boss_2:
    asl a
    rts

    zb_code_to $D473
door_boss_3:
    asl a
    rts

    zb_run_end $D48D

; ---------------------------------------------------------------------------------------------
; Runs $D4BF-$D5BC (109) and $D5CD-$D7D2 (275): plain instructions

zb_at $D4BF
    rts
    zb_fill_to $D5BC, 107
    rts

zb_at $D5CD
    rts
    zb_fill_to $D7D2, 273
    rts

; ---------------------------------------------------------------------------------------------
; Run $D7D6-$D955 (208 instructions): the door the player has visited

zb_at $D7D6
    rts

    zb_code_to $D853
mark_door:
    lda (door_pointer),y
    rts

    zb_fill_to $D955, 142
    rts

remix_room_tables

; ---------------------------------------------------------------------------------------------
; Run $DA36-$DBC3 (211): plain instructions

    zb_here $DA36
    rts
    zb_fill_to $DBC3, 209
    rts

; ---------------------------------------------------------------------------------------------
; Fixed-bank data

remix_tile_kind_tables

door_list:
    .byte 4, 2, 1, 0

band_tiles:
    .byte 1, 2, 3, 4
sprite_start:
    .byte 189, 3, 0, 0
    .byte 80, 1, 1, 40
    .byte 100, 2, 2, 80
    .byte 120, 3, 3, 120
    .byte 140, 4, 0, 160
palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $02, $12, $22
    .byte $0F, $16, $27, $30,  $0F, $1A, $2A, $30,  $0F, $12, $22, $32,  $0F, $05, $15, $25

end_palette:                    ; black, dark blue, light blue, white
    .byte $0F, $02, $21, $30
the_end_text:                   ; おわり in the kana of the font bank
    .byte 54, 93, 89
the_end_length = * - the_end_text

zb_at $E000
cart_ident:
    .byte "ZORBLAX TEST CARTRIDGE: JAPANESE PROTOTYPE", 0

remix_enemy_tables

; ---------------------------------------------------------------------------------------------
; Run $FF80-$FF93 (10 instructions): start-up, then the main code's own

zb_at $FF80
reset_continued:
    cld
    lda #0
    sta PPUCTRL
    ldx #$FF
    txs
    jsr set_up_mapper
    jsr set_up_chr
    lda #0
    sta vblank_flag
    zb_here $FF93
    jmp power_on

; ---------------------------------------------------------------------------------------------
; Run $FFD8-$FFDC (3 instructions): the reset stub. INC $FFFF writes the IRQ vector's high byte
; plus one to the mapper; with bit 7 set that resets its shift register and fixes the last bank
; at $C000.

zb_at $FFD8
reset:
    sei
    inc $FFFF
    jmp reset_continued

.assert >irq >= $7F && >irq <= $FE, error, "INC $FFFF must leave bit 7 set"

.segment "VECTORS"
    .word nmi
    .word reset
    .word irq

; =============================================================================================
; Bank 4: at the title a pass over its sites each frame (task 0), through the result screen's
; path (task 7); in a game, the game's frame (task 11's entry)

zb_bank 4
remix_bank4:
    jmp bank4_entry

bank4_entry:
    lda game_phase
    beq bank4_main
    jmp game_step

zb_at $8010
bank4_main:
    inc bank4_runs
    lda #CART_REGION
    sta region_mark
    lda #12
    jsr new_game_health         ; STA $9E at $8298
    lda #12
    jsr refill_health           ; STA $9E at $8304
    ldy #2                      ; the title menu's password path
    ldx #2
    jsr start_round             ; STY $4D at $8355
    jsr start_clock             ; LDA #0 at $81FC
    ldy #0
    jsr clear_room              ; a call into the fixed bank
    lda #<bank4_jump_target
    sta pointer_10
    lda #>bank4_jump_target
    sta pointer_10+1
    jsr jump_through_10
    jsr end_check               ; the RTS at $9C8C
    jsr last_instruction
    jmp $8121

; The end of the demo's pass, and where a finished run goes on from $9C8C: on the result screen,
; into the continue/end screen, which holds it.
zb_at $8121
result_screen_entry:
    lda screen_id
    cmp #SCREEN_RESULT
    beq @continue_screen
    rts
@continue_screen:
    jmp continue_screen

jump_through_10:
    jmp (pointer_10)

zb_at $81DA
task1:
    jsr start_clock
    rts

zb_returns_at $81E9, $81F2

zb_at $81FC
start_clock:
    lda #0
    rts

remix_boss_counts

; Task 7: the continue/end screen, as it is entered each frame.
zb_at $8247
task7:
    jsr continue_screen
    rts

; The continue/end screen. While the port's result screen is up, its hooks have drawn it (at
; $825A), changed A for the call at $826B and, at $826E, send each pass through $C016 and back.
zb_at $825A
continue_screen:
    jsr poll_vblank
    lda #$49
    ldy #4
    .repeat $826B - $8261
        nop
    .endrepeat
    zb_here $826B
    jsr note_result_registers
    zb_here $826E
    lda #2
    sta result_page
    rts

zb_at $8298
new_game_health:
    sta player_health
    rts

zb_returns_at $82AD, $82D6, $82DD, $82E3

zb_at $8304
refill_health:
    sta player_health
    rts

; The title menu's choice: Y is the game state, X the screen.
zb_at $8355
start_round:
    sty game_state
    stx screen_id
    rts

; --- A game, one frame at a time (from bank4_entry while game_phase is not 0). ---

game_step:
    game_phase_jumps @waiting
@waiting:
    ; Each frame passes the end of the credits wait, the RTS at $9C8C, back to play_game.
    jmp end_of_credits_wait

; Round 1 of a new game, from the title menu's new-game entry.
new_game:
    lda #0
    sta round_number
    sta phase_timer
    sta camera_x
    ldx #5
@score:
    sta score_digits,x
    dex
    bpl @score
    lda #$F8                    ; the demo's crossing sprites leave
    sta oam_shadow+8
    sta oam_shadow+12
    sta oam_shadow+16
    lda #HEALTH_FULL
    jsr new_game_health
    ldy #3
    ldx #4
    jsr start_round
    lda screen_id
    cmp #SCREEN_ENDING
    beq @ending
    lda #PHASE_INTRO
    sta game_phase
    rts
@ending:
    lda #PHASE_CREDITS
    sta game_phase
    rts

game_rounds start_clock

zb_returns_at $87A9, $8ADC, $8AF4, $8B3B, $8B61, $8B96, $8BD8

zb_at $99FC
    rts
zb_at $9A4E
bank4_jump_target:
    inc bank4_jump_runs
    rts
zb_returns_at $9A73, $9A95, $9AC0, $9AFB, $9B3F, $9B63, $9BAD, $9BCF
zb_returns_at $9BF6, $9C18, $9C77

zb_at $9C8B
end_check:
    nop
    zb_here $9C8C
end_of_credits_wait:
    rts

; The bank's last instruction start, as in the prototype.
zb_at $9F7F
last_instruction:
    lda #CART_REGION
    zb_here $9F81
    rts

; =============================================================================================
; Bank 5: its four vectors (tasks 2-5), its sites, and a run of roots (task 9); in a game, the
; final boss (task 3's entry)

zb_bank 5
bank5_vectors:
    jmp bank5_main
    jmp boss_entry
    jmp bank5_enter
    jmp bank5_enter

; At the title an entry like the others; in a game, the final boss's defeat: the game's
; boss-defeated code with the last boss still counted, then with BossesLeft down to 0.
boss_entry:
    lda game_phase
    beq bank5_enter
    lda #1
    sta bosses_left
    jsr timer_split
    dec bosses_left
    jsr finish
    rts

bank5_enter:
    inc bank5_runs
    rts

bank5_main:
    inc bank5_runs
    lda #BANK5_MARK
    jsr mark_bank5              ; ends in the JMP at $BE2D
    jsr moon_jump               ; INC $0354 at $846E
    lda #$FC
    jsr jump_velocity           ; STA $16 at $847E
    jsr save_health             ; LDA $52 at $877D
    jsr damage                  ; LDA $9E at $878E
    ldx #0
    lda #8
    jsr scale_hit_points        ; STA $03A8,X at $90FA
    jsr nasty_change            ; LDX $38 at $954F
    ldx #1
    lda #6
    jsr scale_hit_points_2      ; STA $0360,X at $9AA8
    jsr timer_split             ; LDA #$20 at $9C0C
    jsr finish                  ; LDA $4C at $9C70
    jsr totem_attack            ; JSR $9CE6 at $A49F
    ldx #0
    jsr random_change           ; LDA $0354,X at $BC0A
    jsr status_round_trip       ; PHP at $AD76, PLP at $AD7C and $ADA3
    jsr totem_routine           ; the routine the Totem Pole's pass runs first
    jsr $CBC1                   ; calls into the fixed bank
    jsr poll_vblank
    lda #<bank5_jump_target
    sta pointer_12
    lda #>bank5_jump_target
    sta pointer_12+1
    jsr jump_through_12
    rts

jump_through_12:
    jmp (pointer_12)

zb_returns_at $81C3, $820C, $82B3, $82C9, $82F7, $8437

zb_at $846E
moon_jump:
    inc $0354
    rts

zb_at $847E
jump_velocity:
    sta $16
    rts

zb_returns_at $8689, $868D, $86A0

zb_at $877D
save_health:
    lda $52
    rts

zb_at $878E
damage:
    lda player_health
    rts

; A loop that only leads into itself; nothing enters it.
zb_at $8894
idle_loop:
    jmp idle_loop

zb_at $8AD4
bank5_jump_target:
    inc bank5_jump_runs
    rts

zb_returns_at $8AE7, $8BA3, $8C8F, $8CCD, $8D15, $8D16, $8D81, $8D82
zb_returns_at $8DD0, $8DD1, $8DD7, $8E28, $8E39, $8E44

zb_at $90FA
scale_hit_points:
    sta $03A8,x
    rts

zb_returns_at $93F2, $9425, $9449

zb_at $954F
nasty_change:
    ldx task_index
    rts

zb_returns_at $95D6, $95D7, $95EC, $965F, $9662

zb_at $9AA8
scale_hit_points_2:
    sta $0360,x
    rts

zb_at $9C0C
timer_split:
    lda #$20
    rts

zb_at $9C70
finish:
    lda finish_state
    rts

zb_at $9CE6
totem_next:
    rts

zb_at $9D42
totem_routine:
    inc totem_runs
    rts

zb_returns_at $A065, $A066, $A069, $A06A, $A06B, $A0A2, $A0A4, $A0B5
zb_returns_at $A0C5, $A118, $A119, $A11C, $A11D, $A131, $A132, $A145
zb_returns_at $A14B, $A178, $A179, $A17C, $A182, $A1DC, $A1E6, $A220
zb_returns_at $A221, $A27D, $A27E, $A281, $A287, $A2C5, $A2C6, $A302
zb_returns_at $A307, $A332, $A333, $A336, $A337, $A346, $A391, $A3A0
zb_returns_at $A3D8, $A3D9, $A3DC, $A3DD, $A3E2, $A3FB, $A3FC, $A3FF
zb_returns_at $A414, $A475, $A476, $A489, $A48A

zb_at $A49F
totem_attack:
    jsr totem_next
    zb_here $A4A2
    rts

zb_returns_at $A4A3, $A4A4, $A4A7, $A511, $A5CD, $A5CE, $A606, $A607
zb_returns_at $A635, $A63F, $AAD9, $AADA, $AB0B, $AB1D, $AB2F, $AB37
zb_returns_at $ACD9, $ACEA, $ACF1

; Every flag through the stack and back, D and I included.
zb_at $AD76
status_round_trip:
    php
    lda #$FF
    pha
    nop
    nop
    zb_here $AD7C
    plp
    .repeat $ADA3 - $AD7D
        nop
    .endrepeat
    zb_here $ADA3
    plp
    rts

zb_returns_at $ADAD, $ADC1, $AE88, $AF17, $AFA1, $B137, $B1C6, $B337
zb_returns_at $B33E, $B371, $B3EB, $B431, $B531, $B59F, $B5B4, $B5CC
zb_returns_at $B61D, $B6BF, $B6C0, $B70B, $B739, $B76D, $B7CC, $B90B
zb_returns_at $B940, $B96A

zb_at $BC0A
random_change:
    lda $0354,x
    rts

zb_returns_at $BC5D, $BC63, $BC69, $BC6F, $BC75, $BC86, $BC8C, $BCCF
zb_returns_at $BCE2, $BD00, $BD1C, $BD38, $BD42, $BD5C, $BD7C, $BD9C
zb_returns_at $BDFD, $BE07, $BE11, $BE22

zb_at $BE24
mark_bank5:
    sta bank5_mark
    .repeat 6
        nop
    .endrepeat
    zb_here $BE2D
    jmp $BE22                   ; the bank's last instruction: back by the RTS there

zb_bank 2
remix_bank2:
remix_door_tables

zb_bank 3
remix_bank3:
remix_map_data

zb_bank 6
remix_bank6:
remix_colour_tables

.include "prototype_font.inc"
.include "prototype_bubbles.inc"
