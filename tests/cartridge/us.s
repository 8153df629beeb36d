; Test cartridge standing in for the US release. After crc_forge patches bank 0's last four
; bytes, its CRC-32 (everything after the header) is the US row's, $02B9E7C2.
;
; A small game-shaped program built around the places the translated US program depends on:
; every hook site holds the instruction the release holds there, the fixed-bank particulars
; (reset stubs, vertical-blank wait, sprite-0 wait, RAM routine at $0191, push-and-RTS table)
; are byte for byte the release's, and every seed PC is an instruction start. Anything else is
; free, so it is laid out for what a test wants to see:
;
;   each frame   the main loop at $C06A waits for the NMI (INC $36 at $C254), runs the twelve
;                tasks of the table at $C135 (banks 4 and 5 and the fixed bank), the music for
;                pulse channels 1 and 2 through $CF07, five sprites, and the sprite-0 split;
;   the picture  coloured blocks over a green checkerboard ground that scroll left one pixel a
;                frame above the split line 192 (sprite 0 at Y 189), a still status bar below
;                with a health bar (row 26, 12 cells) and a row the NMI redraws one tile a
;                frame (row 28, in tiles 0-3 by turns of 32 frames);
;   evidence     frame_count ($0302-$0303, low byte first) counts frames; region_mark ($0300)
;                holds 'U' once bank 4 has run, bank5_mark ($0301) $B5 once bank 5 has;
;                sprite 0 (OAM shadow $0200: Y 189, tile 3, attributes 0, X) moves right one
;                pixel a frame; the player is sprite 1 and jumps every 64 frames; a hit every
;                8 frames costs a point of PlayerHealth ($9E), refilled to 12 when it runs out
;                and every 256 frames with a new round; the score digits ($8A-$8F, ones first)
;                count frames.
;
; That is the title screen's demo. Start there begins a game that runs through the port's run
; tracking as the release's does (the game's own pieces are stand-ins, the hook sites the
; release's):
;
;   new game     full health (STA $9E at $9533), the round start with Y = 3 (STY $4D at $9584),
;                round 1; with the ending chosen (ScreenId 9 after it) straight to the credits;
;   each round   30 frames of its start screen, then LDA #0 at $9425 (the clock starts with round
;                1), then 60 frames of play at 10 points a frame; the next round, up to round 9;
;   boss room    while BossRoomFlag ($52) has bit 7 set (a test pokes it), the round waits and
;                its boss stands on the ground, drawn through the Remix hooks (remix_boss.inc);
;   round 9      at the end of its play the final boss falls: BossesLeft ($58) 1 at LDX $38 at
;                $8C16, then 0 at LDA $4C at $8C80;
;   the credits  the end screen ("THE END" in the font of CHR bank $1F, no status bar) for 120
;                frames, then bit 6 of $05C2; each frame after that passes the RTS at $AEB9 with
;                the controller in $0469 ($80 A, $10 Start). When the port opens its result
;                screen there (ScreenId 6), $934A runs the continue/end screen from $9489, whose
;                wait at $949D spans frames through $C016 for good.

CART_REGION = 'U'
CART_OWN_PROGRAM = 1

.include "common.inc"
.include "remix_tables.inc"
.include "whole_game.inc"
.include "remix_boss.inc"

; ---------------------------------------------------------------------------------------------
; Mapper ports as the release writes them: the top address of each register's range.

MMC1_CONTROL_PORT = $9FFF
MMC1_CHR0_PORT    = $BFFF
MMC1_CHR1_PORT    = $DFFF
MMC1_PRG_PORT     = $FFFF

MMC1_SETUP      = %11111        ; 4 KB CHR banks, PRG mode 3, horizontal mirroring
PPUCTRL_NMI     = $80           ; NMI on; all tiles from the pattern table at $0000
PPUMASK_ON      = $1E           ; background and sprites, left 8 columns included
EMPHASIS_RED    = $20

; ---------------------------------------------------------------------------------------------
; RAM. Where the release gives a byte a meaning, the byte keeps it.

jump_vector_10  = $0010         ; JMP ($0010) target; also the byte nasty_random_change may set
jump_vector_12  = $0012         ; JMP ($0012) target
jump_velocity   = $0016         ; signed
player_height   = $0017         ; signed, 0 on the ground
scratch         = $0018         ; written by the shift routine at $C66E
door_number     = $001A
temp            = $001B
note_high       = $001D
channel_value   = $001E
apu_register    = $001F         ; register within the channel (0-3) for apu_write
draw_pointer    = $0020         ; $0020-$0021, start-up only
run_check       = $0022         ; frame parity: picks the path into the RTS at $AEB9
ppuctrl_shadow  = $0023
camera_x        = $0024
draw_rows       = $0025
ppumask_shadow  = $0026
hit_flash       = $0028         ; frames of red emphasis left after a hit
hits_taken      = $0029
frame_waiter    = $002A         ; 1 while $C016 waits for the next frame
vblank_flag     = $0036         ; NMIs since the main loop last looked
task_index      = $0038
bubble_page     = $003D
finish_state    = $004C
game_state      = $004D         ; GameState
shown_health    = $0052
bosses_left     = $0058         ; BossesLeft
door_pointer    = $007D         ; $007D-$007E: points at door_flags
score_digits    = $008A         ; $008A-$008F, one decimal digit a byte, ones first
round_number    = $0097         ; RoundNumber
boss_in_round   = $0098         ; BossIdInRound
player_health   = $009E         ; PlayerHealth, 12 when full

channel_note    = $012D         ; per music channel: note 0-7
channel_volume  = $0131         ; per music channel: 15 down to 0
ram_routine     = $0191         ; STA abs / RTS, installed at start-up

oam_shadow      = $0200         ; copied to sprite memory by the NMI

frame_count     = $0302         ; 16 bits, low byte first
dispatch_count  = $0304         ; tasks sent through the table at $C135
last_task_bank  = $0305         ; bank selected for the last task
loop_passes     = $0306         ; passes of bank 4's loop at $88BA
finish_round    = $0307
bank4_chain_runs = $0308        ; arrivals at $81B9 through JMP ($0012)
bank4_tail_runs = $0309         ; arrivals at $99E8 through JMP ($0010)
fixed_calls     = $030A         ; calls of $CB93 from banks 4 and 5
vblank_waits    = $030B         ; calls of $C016 from bank 4
bank5_chain_runs = $030C        ; arrivals at $8398 through JMP ($0012)
bank5_tail_runs = $030D         ; arrivals at $8610 through JMP ($0010)
notes_started   = $030E
odd_door_visits = $030F
door_boss_mix   = $0310
bubble_id       = $0311
door_boss_shown = $0312         ; $0312-$0313
health_before_hit = $0314
finish_checks   = $0315
screen_id       = $032F         ; ScreenId
round_path      = $0353         ; 0 on even frames: the round-start code takes its BEQ
jump_timer      = $0354         ; frames since the jump began, modulo 64 in use
ground_speed    = $0355         ; vertical speed on the ground, 0
boss_stats      = $0360         ; $0360-$0363
enemy_turn      = $0378
ground_seen     = $037A
split_seen      = $037C
finish_seen     = $037D
door_flags      = $0380         ; $0380-$0383, bit 7 = visited
door_state_seen = $0390         ; $0390-$0393
enemy_stats     = $03A8         ; $03A8-$03AF
boss_pick_a     = $03EC
boss_pick_b     = $03F7

object_x_lo     = $0420         ; five objects; object n is sprite n
object_x_hi     = $0428
object_y        = $0430
shift_register  = $045F         ; $045F-$0466, shifted right once per pass of the wait loop
result_page     = $0468
result_wait     = $0469         ; the release's controller byte; here counted up by the wait
result_passes   = $0470
shown_passes    = $0471
seconds         = $0472
second_frames   = $0473
shown_seconds   = $0474
result_registers = $0490        ; indexed by Y
run_flag        = $05C2
bubble_grid     = $0569
bubble_copy     = $0580

OBJECT_COUNT    = 5
TASK_COUNT      = 12
PLAYER_GROUND_Y = 151
SCREEN_RESULT   = 6             ; ScreenId of the result screen, set by the run-finished hook
HEALTH_FULL     = $0C
HIT_PHASE       = 4             ; the player is hit when the frame count is 4 modulo 8

TILE_DIM        = 1
TILE_FULL       = 3

THE_END_AT      = $208C         ; row 4, column 12

HEALTH_BAR      = $2342         ; row 26, column 2
PROGRESS_ROW    = $2380         ; row 28

; Five one-bit writes, lowest first, load an MMC1 register; clobbers A.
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

; Text in the tiles of the font bank (CHR bank $1F): digits from $04, letters from $0E, '-' $43;
; a space is the blank tile 0.
.macro font_text text
    .repeat .strlen(text), i
        .if .strat(text, i) >= '0' && .strat(text, i) <= '9'
            .byte $04 + .strat(text, i) - '0'
        .elseif .strat(text, i) >= 'A' && .strat(text, i) <= 'Z'
            .byte $0E + .strat(text, i) - 'A'
        .elseif .strat(text, i) = '-'
            .byte $43
        .else
            .byte $00
        .endif
    .endrepeat
.endmacro

; =============================================================================================
; Fixed bank

zb_bank 7

; $C000. A = PRG bank for $8000-$BFFF; clobbers A only, so X and Y survive a task switch.
select_prg_bank:
    mmc1_load MMC1_PRG_PORT
    rts

; Called from bank 4 once a frame, and before every pass of the result screen's wait. On the
; result screen it lets one frame go by (the main loop's wait then returns to this routine's
; caller instead of running the frame's work), so that wait spans frames as the game's does.
zb_at $C016
wait_vblank_clear:
    inc vblank_waits
    ldx #SCREEN_RESULT
    zb_here $C01B
@wait:
    lda PPUSTATUS
    bmi @wait
    cpx screen_id
    bne @done
    lda #1
    sta frame_waiter
    jmp main_loop
@done:
    rts

; The split between the scrolled playfield and the still status bar. The playfield's scroll
; (set by the NMI) is what the PPU shows until sprite 0 is hit; then the status bar's.
zb_at $C039
sprite0_split:
    lda ppuctrl_shadow
    and #$FC                    ; the status bar comes from nametable 0
    sta ppuctrl_shadow
    zb_here $C03F
@wait_for_hit:
    bit PPUSTATUS
    bvc @wait_for_hit
    lda ppuctrl_shadow
    sta PPUCTRL
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    rts

; The frame loop. The wait spins on the NMI's count, stepping the shift register each pass.
zb_at $C06A
main_loop:
    jsr step_shift_register
    zb_here $C06D
    lda vblank_flag
    beq main_loop
    lda #0
    sta vblank_flag
    lda frame_waiter
    beq @frame
    lda #0
    sta frame_waiter
    rts                         ; to the code that waited in $C016
@frame:
    jsr read_pad
    lda game_phase
    bne @game
    jsr run_tasks
    jsr update_music
    jsr update_sprites
    jsr pick_door_boss
    jsr start_bubble
    jsr copy_bubble_page
    jsr show_door_boss
    jsr show_next_door_boss
    jsr mark_door
    jsr follow_camera
    jsr check_start
    jmp @split
@game:
    jsr play_game
@split:
    ; Last, since the split puts the cycle count at the sprite-0 line.
    jsr sprite0_split
    lda frame_count
    and #1
    sta run_check
    inc frame_count
    bne @counted
    inc frame_count+1
@counted:
    jmp main_loop

; The task loop. Task n has a kind (task_kind: bit 7 = skip, 0 = dispatch through the table at
; $C135 after selecting task_bank, 1 = the door routine) and a target in task_low/task_high.
; A dispatched task returns by RTS to $C132.
zb_at $C101
run_tasks:
    lda #$FF
    zb_here $C103
    sta task_index
    zb_here $C105
next_task:
    inc task_index
    ldx task_index
    cpx #TASK_COUNT
    bcs tasks_done
    lda task_kind,x
    zb_here $C110
    bmi next_task
    and #$0F
    tay
    zb_here $C115
    beq dispatch_task
    jsr door_state
    zb_here $C11A
    jmp next_task
    zb_here $C11D
dispatch_task:
    lda task_bank,x
    sta last_task_bank
    jsr select_prg_bank
    inc dispatch_count
    ldx task_index
    lda frame_count             ; tasks find the frame count in Y
    tay
    zb_here $C12F
    jsr dispatch_jump
    zb_here $C132
    jmp next_task
    zb_here $C135
dispatch_jump:
    lda task_high,x
    pha
    lda task_low,x
    pha
    rts
    zb_here $C13E
tasks_done:
    rts

; Each target less one, as the RTS adds one. Tasks 6 and 7 are not dispatched.
.define TASKS_0_TO_5 $8000-1, $8003-1, $9412-1, $9476-1, $9512-1, $AEA4-1
.define TASKS_6_TO_11 follow_player-1, follow_player-1, $8000-1, $8003-1, follow_player-1, $B0E4-1

zb_at $C144
task_bank:
    .byte 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 5
    zb_here $C150
task_kind:
    .byte 0, 0, 0, 0, 0, 0, $80, 1, 0, 0, 0, 0
    zb_here $C15C
task_low:
    .lobytes TASKS_0_TO_5
    .lobytes TASKS_6_TO_11
    zb_here $C168
task_high:
    .hibytes TASKS_0_TO_5
    .hibytes TASKS_6_TO_11
    .assert * - task_low = 2 * TASK_COUNT, error, "one target per task"

; Task 7: keeps the state of one door a frame (doors 0-3 in turn).
zb_at $C18C
door_state:
    lda frame_count
    and #3
    tay
    lda door_flags,y
    zb_here $C195
    bmi @visited
    lda task_index
    sta scratch
    lda #0
    sta temp
    zb_here $C19F
@visited:
    lda scratch
    sta door_state_seen,y
    rts

; NMI: sprites, the two bars of the status bar, the playfield's scroll.
zb_at $C1F3
nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>oam_shadow            ; nothing writes OAMADDR, so it is still 0: the page lands in place
    sta OAM_DMA
    jsr draw_status_bar
    lda camera_x
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda ppuctrl_shadow
    sta PPUCTRL
    lda ppumask_shadow
    ldx hit_flash
    beq @mask
    dec hit_flash
    ora #EMPHASIS_RED
@mask:
    sta PPUMASK
    jmp count_vblank

zb_at $C254
count_vblank:
    inc vblank_flag
    pla
    tay
    pla
    tax
    pla
    zb_here $C25B
irq:
    rti

; Waits for the start of a vertical blank: the flag clear, then set.
zb_at $C277
wait_vblank:
@clear:
    lda PPUSTATUS
    bmi @clear
    zb_here $C27C
@set:
    lda PPUSTATUS
    bpl @set
    rts

; Five objects, one sprite each: 0 runs along the split line, 1 is the player, 2-4 cross the
; screen at their own speeds and are hidden while their x is past 255.
zb_at $C563
update_sprites:
    ldx #0                      ; sprite offset in the OAM shadow
    ldy #0                      ; object
@object:
    lda object_x_lo,y
    clc
    adc object_speed,y
    sta object_x_lo,y
    lda object_x_hi,y
    adc #0
    and object_wrap,y
    sta object_x_hi,y
    lda object_y,y
    sta oam_shadow,x
    lda object_tile,y
    sta oam_shadow+1,x
    tya
    and #3
    sta oam_shadow+2,x
    lda object_x_lo,y
    sta oam_shadow+3,x
    lda object_x_hi,y           ; screen x high byte: 0 on the screen
    zb_here $C597
    beq @on_screen
    lda #$F8
    sta oam_shadow,x
    zb_here $C59E
@on_screen:
    txa
    clc
    adc #4
    tax
    iny
    cpy #OBJECT_COUNT
    bne @object
    rts

; Task 10: the player's sprite follows the jump.
zb_at $C656
follow_player:
    lda player_height
    clc
    adc #PLAYER_GROUND_Y
    sta object_y+1
    rts

; One pass of the wait: shifts $045F-$0466 right as one 64-bit value, feeding bit 1 of $045F
; XOR bit 1 of $0460 in at the top.
zb_at $C66E
step_shift_register:
    lda shift_register
    and #2
    sta scratch
    lda shift_register+1
    and #2
    eor scratch
    clc
    beq @shift
    sec
    zb_here $C680
@shift:
    .repeat 8, i
        ror shift_register+i
    .endrepeat
    rts

; The boss behind the door the player stands at (door = frame count modulo 4). Entered at $C6A8
; with Y = the boss slot, it draws the boss of a boss room.
zb_at $C6A2
pick_door_boss:
    lda frame_count
    and #3
    tay
    zb_here $C6A8
    lda round_number
    zb_here $C6AA
    asl a
    and #$0E
    tax
    lda round_bosses,x
    sta boss_pick_a,y
    lda round_bosses+1,x
    sta boss_pick_b,y
    ora boss_pick_a,y
    sta door_boss_mix
    jsr remix_draw_object
    zb_here $C6C3
    sty door_number
    rts

; Called from banks 4 and 5.
zb_at $CB93
count_fixed_call:
    inc fixed_calls
    rts

; Called from bank 4 with A and Y.
zb_at $CBE8
note_result_registers:
    sta result_registers,y
    rts

zb_returns_at $CD1B, $CD38, $CD45, $CD60

; Music: pulse channels 1 and 2 (X = 1, 0), a new note every 16 frames, each note decaying.
update_music:
    ldx #1
@channel:
    jsr music_note
    jsr music_volume
    jsr music_period
    dex
    bpl @channel
    rts

zb_at $CDE5
music_note:
    lda frame_count
    and #$0F
    bne @held
    lda channel_note,x
    clc
    adc #1
    and #7
    zb_here $CDF4
    sta channel_note,x
    lda start_volume,x
    sta channel_volume,x
@held:
    rts

zb_returns_at $CE23

zb_at $CE59
music_volume:
    lda channel_volume,x
    sta channel_value
    zb_here $CE5E
    lda channel_value
    ora channel_duty,x
    ldy #0
    sty apu_register
    jsr apu_write
    lda channel_volume,x
    beq @silent
    dec channel_volume,x
@silent:
    rts

zb_returns_at $CE7B, $CE81, $CE90, $CE9A, $CEA4, $CEAD, $CEB6

; The period's low byte every frame; the high byte, which restarts the note, on new notes only.
zb_at $CEC7
music_period:
    txa
    asl a
    asl a
    asl a
    ora channel_note,x
    tay
    lda period_high,y
    sta note_high
    lda period_low,y
    ldy note_high
    zb_here $CED9
    sty channel_value
    ldy #2
    sty apu_register
    jsr apu_write
    lda frame_count
    and #$0F
    beq @new_note
    rts
@new_note:
    inc notes_started
    lda channel_value
    ora #$08                    ; length counter load; halted by bit 5 of the volume byte
    ldy #3
    sty apu_register
    jmp apu_write

; Writes A to sound register apu_register (0-3) of channel X (0-3) through the routine at
; $0191; clobbers Y. The ASLs leave carry clear for the ADC: X AND 3 is at most 3.
zb_at $CEF9
apu_write:
    pha
    zb_here $CEFA
    txa
    and #3
    tay
    asl a
    asl a
    adc apu_register
    sta ram_routine+1
    pla
    sec
    zb_here $CF07
    jmp ram_routine

zb_at $D0BE
start_bubble:
    lda round_number
    asl a
    asl a
    ora boss_in_round
    zb_here $D0C4
    tay
    sty bubble_id
    rts

zb_at $D126
copy_bubble_page:
    lda bubble_page
    sta temp
    zb_here $D12A
    ldx #6
@copy:
    lda bubble_grid-1,x
    sta bubble_copy-1,x
    dex
    bne @copy
    rts

; The playfield scrolls one pixel a frame.
zb_at $D3CE
follow_camera:
    lda frame_count
    sta camera_x
    rts

zb_at $D4BF
show_door_boss:
    lda round_number
    asl a
    and #$0E
    tax
    lda round_bosses,x
    sta door_boss_shown
    rts

zb_at $D4E8
show_next_door_boss:
    lda round_number
    asl a
    ora #1
    and #$0F
    tax
    lda round_bosses,x
    sta door_boss_shown+1
    rts

; Marks a door visited: doors 0-3 by the frame count modulo 8, 4-7 folded onto them.
zb_at $D957
mark_door:
    lda frame_count
    and #7
    tay
    cpy #4
    zb_here $D95F
    bcc @mark
    tya
    and #3
    tay
    inc odd_door_visits
    zb_here $D968
@mark:
    lda (door_pointer),y
    ora #$80
    sta (door_pointer),y
    rts

remix_room_tables
remix_tile_kind_tables
remix_boss_code

; ---------------------------------------------------------------------------------------------
; Start-up, reached from the reset stubs through $FF80.

zb_at $E000
power_on:
    lda #$40
    sta APU_FRAME               ; no frame interrupt
    lda #0
    sta PPUCTRL
    sta PPUMASK
    ; All 2 KB of RAM, stack page included: the stubs jumped here, nothing is pushed yet.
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
    lda #$F8                    ; every sprite below the picture
@hide_sprites:
    sta oam_shadow,x
    inx
    bne @hide_sprites

    ; STA $4000 / RTS: the music code sets the low byte before each use.
    lda #$8D
    sta ram_routine
    lda #$00
    sta ram_routine+1
    lda #$40
    sta ram_routine+2
    lda #$60
    sta ram_routine+3

    ldx #7
@seed:
    lda shift_seed,x
    sta shift_register,x
    dex
    bpl @seed

    ldx #OBJECT_COUNT-1
@objects:
    lda object_start_x,x
    sta object_x_lo,x
    lda object_start_y,x
    sta object_y,x
    dex
    bpl @objects

    lda #<door_flags
    sta door_pointer
    lda #>door_flags
    sta door_pointer+1

    lda #$0F
    sta APU_STATUS              ; pulses, triangle and noise on
    ldx #1
@sweep_off:
    lda #1
    sta apu_register
    lda #$08
    jsr apu_write
    dex
    bpl @sweep_off

    lda #4
    jsr select_prg_bank
    jsr wait_vblank
    jsr wait_vblank             ; the PPU is warm after two
    jsr draw_screen
    lda #PPUMASK_ON
    sta ppumask_shadow
    sta PPUMASK
    lda #PPUCTRL_NMI
    sta ppuctrl_shadow
    sta PPUCTRL
    jmp main_loop

; Palette, a blank nametable 0, the rectangles of screen_rects, the attribute bytes.
draw_screen:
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
    ldy #4
    ldx #0
@blank:
    sta PPUDATA
    inx
    bne @blank
    dey
    bne @blank

    ldx #0
@rect:
    lda screen_rects,x
    beq @attributes
    sta draw_pointer+1
    lda screen_rects+1,x
    sta draw_pointer
    lda screen_rects+3,x
    sta draw_rows
@row:
    lda draw_pointer+1
    sta PPUADDR
    lda draw_pointer
    sta PPUADDR
    ldy screen_rects+2,x
    lda screen_rects+4,x
@tile:
    sta PPUDATA
    dey
    bne @tile
    lda draw_pointer
    clc
    adc #32
    sta draw_pointer
    bcc @same_page
    inc draw_pointer+1
@same_page:
    dec draw_rows
    bne @row
    txa
    clc
    adc #5
    tax
    jmp @rect

@attributes:
    lda #$23
    sta PPUADDR
    lda #$C0
    sta PPUADDR
    ldx #0
@attribute:
    lda screen_attributes,x
    sta PPUDATA
    inx
    cpx #64
    bne @attribute
    rts

; ---------------------------------------------------------------------------------------------
; Fixed-bank data

palette:
    .byte $0F, $16, $27, $30,  $0F, $02, $21, $30,  $0F, $09, $1A, $2A,  $0F, $07, $17, $28
    .byte $0F, $30, $16, $28,  $0F, $21, $11, $30,  $0F, $1A, $09, $2A,  $0F, $27, $07, $16

; Nametable address (high, low), width, height, tile; a high byte of 0 ends the list.
.macro screen_rect row, column, width, height, tile
    .dbyt $2000 + (row) * 32 + (column)
    .byte width, height, tile
.endmacro
screen_rects:
    screen_rect  4,  4,  4, 4, 1        ; red block
    screen_rect  4, 12,  4, 4, 2        ; green block
    screen_rect  4, 20,  4, 4, 3        ; yellow block
    screen_rect 12,  8,  4, 4, 4        ; white checkerboard
    screen_rect 12, 24,  4, 4, 2        ; light blue block
    screen_rect 20,  0, 32, 4, 4        ; ground
    screen_rect 24,  0, 32, 6, 1        ; status bar
    .byte 0

; One byte per 4 x 4 tiles, palettes as above: row 1 red, green, yellow; row 3 the
; checkerboard and the blue block; the ground green; the status bar blue.
screen_attributes:
    .byte $00, $00, $00, $00, $00, $00, $00, $00
    .byte $00, $00, $00, $AA, $00, $FF, $00, $00
    .byte $00, $00, $00, $00, $00, $00, $00, $00
    .byte $00, $00, $00, $00, $00, $00, $55, $00
    .byte $00, $00, $00, $00, $00, $00, $00, $00
    .byte $AA, $AA, $AA, $AA, $AA, $AA, $AA, $AA
    .byte $55, $55, $55, $55, $55, $55, $55, $55
    .byte $55, $55, $55, $55, $55, $55, $55, $55

shift_seed:
    .byte $A5, $3C, $0F, $F0, $5A, $C3, $96, $69

object_start_x:
    .byte 0, 120, 40, 160, 220
object_start_y:
    .byte 189, PLAYER_GROUND_Y, 40, 72, 104
object_speed:
    .byte 1, 0, 1, 2, 3
object_wrap:                    ; object x modulo 256 (0) or 512 (1)
    .byte 0, 0, 1, 1, 1
object_tile:
    .byte 3, 3, 4, 4, 4

round_bosses:
    .byte 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16

start_volume:
    .byte 15, 10
channel_duty:                   ; duty, length counter halted, constant volume
    .byte $B0, $70

; NTSC pulse periods: C4 E4 G4 C5 G4 E4 D4 G4 for pulse 1, C3 C3 G2 G2 A2 A2 F2 G2 for pulse 2.
.define PERIODS 427, 338, 284, 213, 284, 338, 380, 284, 855, 855, 1140, 1140, 1016, 1016, 1280, 1140
period_low:
    .lobytes PERIODS
period_high:
    .hibytes PERIODS

cart_ident:
    .byte "ZORBLAX TEST CARTRIDGE: US RELEASE", 0

; ---------------------------------------------------------------------------------------------
; The game after the title: the controller, the frame of a game, the end screen.

; The progress row and the health bar; the end screen has no status bar.
draw_status_bar:
    lda game_phase
    cmp #PHASE_CREDITS
    bcs @done
    bit PPUSTATUS               ; the $2006 write latch starts clear
    lda #>PROGRESS_ROW
    sta PPUADDR
    lda frame_count
    and #$1F
    ora #<PROGRESS_ROW
    sta PPUADDR
    lda frame_count             ; tiles 0-3 in turn, the next one every 32 frames
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    and #3
    sta PPUDATA
    lda #>HEALTH_BAR
    sta PPUADDR
    lda #<HEALTH_BAR
    sta PPUADDR
    ldx #0
@cell:
    lda #TILE_DIM
    cpx player_health
    bcs @draw
    lda #TILE_FULL
@draw:
    sta PPUDATA
    inx
    cpx #HEALTH_FULL
    bne @cell
@done:
    rts

game_controller

; A frame of a game: bank 4's part, entered through task 0's entry, then bank 5's when the
; final boss falls. The controller byte is the game's own from here on.
play_game:
    lda pad_now
    sta result_wait
    jsr remix_boss_room
    bcs @done
    lda #4
    jsr select_prg_bank
    jsr $8000
    lda boss_due
    beq @done
    lda #0
    sta boss_due
    lda #5
    jsr select_prg_bank
    jsr $8003
@done:
    rts

game_end_screen

end_palette:                    ; black, dark blue, light blue, white
    .byte $0F, $02, $21, $30
the_end_text:
    font_text "THE END"
the_end_length = * - the_end_text

; Reset continues here from either stub: MMC1 set up, then the rest of start-up.
remix_enemy_tables

zb_at $FF80
reset_continued:
    cld
    ldx #$FF
    txs
    lda #MMC1_SETUP
    mmc1_load MMC1_CONTROL_PORT
    lda #0
    mmc1_load MMC1_CHR0_PORT
    lda #1
    mmc1_load MMC1_CHR1_PORT
    jmp power_on

; The reset stub. INC $FFFF writes the IRQ vector's high byte plus one to the mapper; with
; bit 7 set that resets its shift register and fixes the last bank at $C000.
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
; Bank 4: the player, the score, the result wait, the round start

zb_bank 4

zb_at $8000
    jmp player_update
    jmp round_events

player_update:
    lda game_phase
    beq @demo
    jmp game_step
@demo:
    jsr story_due
    lda #CART_REGION
    sta region_mark
    jsr jump_step
    jsr health_step
    jmp chain_to_81B9

zb_at $8159
chain_to_81B9:
    lda #<bank4_chain
    sta jump_vector_12
    lda #>bank4_chain
    sta jump_vector_12+1
    zb_here $8161
    jmp (jump_vector_12)

zb_at $81B9
bank4_chain:
    inc bank4_chain_runs
    ldx #3                      ; passes of the loop at $88BA
    jmp chain_to_88BA

zb_at $81E6
chain_to_88BA:
    lda #<bank4_loop
    sta jump_vector_12
    lda #>bank4_loop
    sta jump_vector_12+1
    zb_here $81EE
    jmp (jump_vector_12)

zb_returns_at $8202, $82A9, $82ED, $8451

; A jump every 64 frames: 16 frames in the air with speeds from jump_speeds, then ground.
zb_at $8480
jump_step:
    lda jump_timer
    and #$3F
    tax
    lda #0                      ; no vertical speed on the ground
    zb_here $8488
    inc jump_timer
    cpx #16
    bcc @in_the_air
    sta ground_speed
    zb_here $8492
    jmp @move
@in_the_air:
    lda jump_speeds,x
    zb_here $8498
@move:
    sta jump_velocity
    clc
    adc player_height
    sta player_height
    rts

zb_at $84C0
jump_speeds:                    ; they add up to 0: the jump lands where it began
    .byte <-4, <-4, <-3, <-3, <-2, <-2, <-1, <-1, 1, 1, 2, 2, 3, 3, 4, 4

zb_returns_at $86A6, $86AA, $86BD

; A hit every 8 frames takes one point of health.
zb_at $8790
health_step:
    lda frame_count
    and #7
    cmp #HIT_PHASE
    zb_here $8797
    beq @hit                    ; carry set
    clc
    zb_here $879A
@hit:
    lda shown_health
    bcc @done
    sta health_before_hit
    inc hits_taken
    lda #4
    sta hit_flash
    zb_here $87A7
    dec player_health
    lda player_health
    sta shown_health
@done:
    rts

; Entered only through JMP ($0012), with X passes to make.
zb_at $88BA
bank4_loop:
    inc loop_passes
.ifdef US_ENDLESS_FRAME
    txa                         ; one byte changed: X no longer counts down, the loop never ends
.else
    dex
.endif
    bne bank4_loop
    rts

zb_returns_at $8B0D, $8BC5, $8D38, $8DA3, $8DF2, $8DF3, $8E66, $90BF
zb_returns_at $90D2, $90F0, $9128, $914C, $916C, $91F7, $9201, $9212

; Task 1, and where a finished run goes on from $AEB9: on the result screen, into the
; continue/end screen's routine, which holds it.
zb_at $934A
round_events:
    lda screen_id
    cmp #SCREEN_RESULT
    beq @end_screen
    jsr count_fixed_call
    jmp chain_to_99E8
@end_screen:
    jmp end_screen

; Task 2: seconds of play.
zb_at $9412
count_time:
    lda second_frames
    clc
    adc #1
    cmp #60
    bcc store_second_frames
    inc seconds
    lda seconds
    sta shown_seconds
    zb_here $9425
round_begins:
    lda #0
store_second_frames:
    sta second_frames
    rts

remix_boss_counts

; Task 3: the score, then the result screen's wait, which ends once RAM $0469 has bit 7 or
; bit 4 set (16 passes, since each pass counts it up), then a refill when health is gone.
zb_at $9476
result_screen:
    ldx #0
@digit:
    inc score_digits,x
    lda score_digits,x
    cmp #10
    bcc end_screen
    lda #0
    sta score_digits,x
    inx
    cpx #6
    bne @digit
    zb_here $9489
end_screen:
    jsr wait_vblank_clear
    lda #0
    sta result_wait
    sta result_passes
    tax
    tay
    lda #$13
    ldy #4
    zb_here $949A
    jsr note_result_registers
    zb_here $949D
@wait:
    lda #2
    sta result_page
    inc result_wait
    inc result_passes
    ldx result_wait
    txa
    asl a
    sta temp
    lda result_wait
    and #$90
    zb_here $94B4
    beq @wait
    lda #0
    sta result_wait
    lda result_passes
    sta shown_passes
    lda player_health
    bne @alive
    zb_here $94C5
    lda #HEALTH_FULL
    sta player_health
    zb_here $94C9
@alive:
    rts

zb_returns_at $950C

; Task 4: every 256 frames a new round (full health, doors unvisited); every frame the game
; state, by the path that frame parity picks.
zb_at $9512
round_start:
    lda frame_count
    and #1
    sta round_path
    lda frame_count
    bne round_state
    inc round_number
    lda round_number
    and #3
    sta boss_in_round
    ldx #3
    lda #0
@unvisit:
    sta door_flags,x
    dex
    bpl @unvisit
    zb_here $9531
start_health:
    lda #HEALTH_FULL
    sta player_health
    jmp round_state

zb_at $9577
round_state:
    ldy #3
    ldx #4
    lda round_path
    zb_here $957E
    beq @store_state
    ldy #2
    ldx #2
    zb_here $9584
@store_state:
    sty game_state
    stx screen_id
    rts

; --- A game, one frame at a time (from player_update while game_phase is not 0). ---

game_step:
    game_phase_jumps @not_credits
@not_credits:
    cmp #PHASE_STORY
    bne @waiting
    jmp story_frame
@waiting:
    ; Each frame passes the end of the credits wait, the RTS at $AEB9, back to play_game.
    jmp end_of_credits_wait

; Round 1 of a new game, from the title menu's new-game entry.
new_game:
    lda #0
    sta round_number
    sta phase_timer
    sta camera_x
    sta round_path              ; the title menu's cursor on the new game: Y = 3
    ldx #5
@score:
    sta score_digits,x
    dex
    bpl @score
    lda #$F8                    ; the demo's crossing blocks leave
    sta oam_shadow+8
    sta oam_shadow+12
    sta oam_shadow+16
    jsr start_health            ; full health, then the round start (both hook sites)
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

game_rounds round_begins

zb_at $99D8
chain_to_99E8:
    lda #<bank4_tail
    sta jump_vector_10
    lda #>bank4_tail
    sta jump_vector_10+1
    zb_here $99E0
    jmp (jump_vector_10)

zb_at $99E8
bank4_tail:
    inc bank4_tail_runs
    rts

zb_returns_at $9D1D, $9D35, $9D7C, $9DA2, $9DD7, $AC3D, $ACB4, $ACCC
zb_returns_at $ACF7, $AD32, $AD76, $ADE4, $AE06, $AE2D, $AE4F

; Task 5: on alternate frames straight to the RTS at $AEB9, on the others through the store
; before it.
zb_at $AEA4
check_finish:
    lda run_check
    bne end_of_credits_wait
    lda game_state
    sta finish_state
    lda round_number
    sta finish_round
    inc finish_checks
    lda #1
    sta run_flag
    zb_here $AEB9
end_of_credits_wait:
    rts

.include "us_story.inc"

; Bank 4's copy of the reset stub.
zb_at $BFD8
    sei
    inc $FFFF
    jmp reset_continued

; =============================================================================================
; Bank 5: enemies and boss

zb_bank 5

zb_at $8000
    jmp enemy_update
    jmp boss_entry

; Task 8.
zb_at $80AB
enemy_update:
    ldx #7
    zb_here $80AD
@stat:
    lda enemy_base_stats,x
    sta temp
    zb_here $80B2
    sta enemy_stats,x
    dex
    bpl @stat
    jsr nasty_change
    jmp chain_to_8398

zb_at $8152
chain_to_8398:
    lda #<bank5_chain
    sta jump_vector_12
    lda #>bank5_chain
    sta jump_vector_12+1
    zb_here $815A
    jmp (jump_vector_12)

zb_at $8398
bank5_chain:
    inc bank5_chain_runs
    rts

zb_returns_at $83CB, $83EF

zb_at $84F5
nasty_change:
    lda frame_count
    and #1
    zb_here $84FA
    bne @turn
    lda #2
    sta jump_vector_10
    zb_here $8500
@turn:
    ldx task_index
    stx enemy_turn
    rts

zb_returns_at $8587, $8588, $859D

zb_at $8610
bank5_tail:
    inc bank5_tail_runs
    rts

zb_at $86B5
enemy_base_stats:
    .byte 3, 5, 8, 2, 6, 4, 7, 1

; Task 9's way in; in a game, the final boss's defeat instead: the game's boss-defeated code
; with the last boss still counted, then with BossesLeft down to 0.
boss_entry:
    lda game_phase
    bne final_boss_falls
    jmp boss_update
final_boss_falls:
    lda #1
    sta bosses_left
    jsr split_check
    dec bosses_left
    jmp finish_check

; Task 9.
zb_at $8AA6
boss_update:
    ldy #3
    ldx #3
    zb_here $8AAA
@stat:
    lda boss_base_stats,y
    zb_here $8AAD
    sta boss_stats,x
    dex
    dey
    bpl @stat
    jsr count_fixed_call
    jsr split_check
    jsr finish_check
    jsr ground_check
    jmp chain_to_8610

zb_at $8B31
chain_to_8610:
    lda #<bank5_tail
    sta jump_vector_10
    lda #>bank5_tail
    sta jump_vector_10+1
    zb_here $8B39
    jmp (jump_vector_10)

zb_at $8C10
split_check:
    lda round_number
    and #3
    sta temp
    zb_here $8C16
    ldx task_index
    stx split_seen
    rts

zb_at $8C7C
finish_check:
    lda score_digits+5
    sta temp
    zb_here $8C80
    lda finish_state
    sta finish_seen
    rts

zb_at $8F79
boss_base_stats:
    .byte 20, 30, 40, 50

zb_returns_at $90FF, $913B, $914E, $915E, $91B1, $91B2, $91B5, $91B6
zb_returns_at $91CA, $91CB, $91DE, $927C, $927D, $9286, $92E0, $92EA
zb_returns_at $932F, $9330, $938C, $938D, $9390, $93D4, $93D5, $9416
zb_returns_at $9475, $9476, $9479, $949C, $9537, $957F, $95AC, $9629
zb_returns_at $962A, $962D, $9642, $96A3, $96A4, $96B7, $96C1, $971B
zb_returns_at $971C, $9884, $98C7, $9DD8, $9E0A, $9E1C, $9E2E, $9FD8
zb_returns_at $9FF0, $A0AC, $A0C0, $A187, $A216, $A2A0, $A436, $A4C5
zb_returns_at $A65C, $A68F, $A709, $A770, $A7DE, $A7F3, $A80B, $A85C
zb_returns_at $A8FF, $A94D, $A97B, $A9AF, $AA0E, $AA32, $AA45, $AA91
zb_returns_at $AC7A, $ACAF

zb_at $B060
ground_check:
    ldx #1
    zb_here $B062
    lda jump_timer,x
    sta ground_seen
    rts

zb_returns_at $B0B5, $B0C7, $B0DE

; Task 11: bank 5's last instruction is the RTS at $B0E9.
zb_at $B0E4
mark_bank5:
    lda #BANK5_MARK
    sta bank5_mark
    zb_here $B0E9
    rts

; =============================================================================================
; CHR bank $1F: the font of the end screen, the tiles the port's result screen draws with. A
; tile with a glyph is colour 1 with the glyph in colour 3.

.macro glyph r0, r1, r2, r3, r4, r5, r6, r7
    .res 8, $FF
    .byte r0, r1, r2, r3, r4, r5, r6, r7
.endmacro

.segment "CHR31"
    .res 16, $00                                ; $00: blank
    .res 8, $FF                                 ; $01: colour 1
    .res 8, $00
    .res 32, $00                                ; $02-$03: blank
    glyph %00000000, %00111000, %01000100, %01001100, %01010100, %01100100, %01000100, %00111000   ; 0
    glyph %00000000, %00010000, %00110000, %00010000, %00010000, %00010000, %00010000, %00111000   ; 1
    glyph %00000000, %00111000, %01000100, %00000100, %00001000, %00010000, %00100000, %01111100   ; 2
    glyph %00000000, %01111100, %00001000, %00010000, %00001000, %00000100, %01000100, %00111000   ; 3
    glyph %00000000, %00001000, %00011000, %00101000, %01001000, %01111100, %00001000, %00001000   ; 4
    glyph %00000000, %01111100, %01000000, %01111000, %00000100, %00000100, %01000100, %00111000   ; 5
    glyph %00000000, %00011000, %00100000, %01000000, %01111000, %01000100, %01000100, %00111000   ; 6
    glyph %00000000, %01111100, %00000100, %00001000, %00010000, %00100000, %00100000, %00100000   ; 7
    glyph %00000000, %00111000, %01000100, %01000100, %00111000, %01000100, %01000100, %00111000   ; 8
    glyph %00000000, %00111000, %01000100, %01000100, %00111100, %00000100, %00001000, %00110000   ; 9
    glyph %00000000, %00111000, %01000100, %01000100, %01111100, %01000100, %01000100, %01000100   ; A
    glyph %00000000, %01111000, %01000100, %01000100, %01111000, %01000100, %01000100, %01111000   ; B
    glyph %00000000, %00111000, %01000100, %01000000, %01000000, %01000000, %01000100, %00111000   ; C
    glyph %00000000, %01111000, %01000100, %01000100, %01000100, %01000100, %01000100, %01111000   ; D
    glyph %00000000, %01111100, %01000000, %01000000, %01111000, %01000000, %01000000, %01111100   ; E
    glyph %00000000, %01111100, %01000000, %01000000, %01111000, %01000000, %01000000, %01000000   ; F
    glyph %00000000, %00111000, %01000100, %01000000, %01011100, %01000100, %01000100, %00111100   ; G
    glyph %00000000, %01000100, %01000100, %01000100, %01111100, %01000100, %01000100, %01000100   ; H
    glyph %00000000, %00111000, %00010000, %00010000, %00010000, %00010000, %00010000, %00111000   ; I
    glyph %00000000, %00011100, %00001000, %00001000, %00001000, %00001000, %01001000, %00110000   ; J
    glyph %00000000, %01000100, %01001000, %01010000, %01100000, %01010000, %01001000, %01000100   ; K
    glyph %00000000, %01000000, %01000000, %01000000, %01000000, %01000000, %01000000, %01111100   ; L
    glyph %00000000, %01000100, %01101100, %01010100, %01010100, %01000100, %01000100, %01000100   ; M
    glyph %00000000, %01000100, %01000100, %01100100, %01010100, %01001100, %01000100, %01000100   ; N
    glyph %00000000, %00111000, %01000100, %01000100, %01000100, %01000100, %01000100, %00111000   ; O
    glyph %00000000, %01111000, %01000100, %01000100, %01111000, %01000000, %01000000, %01000000   ; P
    glyph %00000000, %00111000, %01000100, %01000100, %01000100, %01010100, %01001000, %00110100   ; Q
    glyph %00000000, %01111000, %01000100, %01000100, %01111000, %01010000, %01001000, %01000100   ; R
    glyph %00000000, %00111100, %01000000, %01000000, %00111000, %00000100, %00000100, %01111000   ; S
    glyph %00000000, %01111100, %00010000, %00010000, %00010000, %00010000, %00010000, %00010000   ; T
    glyph %00000000, %01000100, %01000100, %01000100, %01000100, %01000100, %01000100, %00111000   ; U
    glyph %00000000, %01000100, %01000100, %01000100, %01000100, %01000100, %00101000, %00010000   ; V
    glyph %00000000, %01000100, %01000100, %01000100, %01010100, %01010100, %01010100, %00101000   ; W
    glyph %00000000, %01000100, %01000100, %00101000, %00010000, %00101000, %01000100, %01000100   ; X
    glyph %00000000, %01000100, %01000100, %00101000, %00010000, %00010000, %00010000, %00010000   ; Y
    glyph %00000000, %01111100, %00000100, %00001000, %00010000, %00100000, %01000000, %01111100   ; Z
.include "us_font_lower.inc"
glyph %00000000, %00000000, %00000000, %00000000, %01111100, %00000000, %00000000, %00000000   ; $43: -
.include "us_font_more.inc"
    glyph %00000000, %00010000, %00010000, %01101100, %01000100, %01101100, %00010000, %00010000   ; $7E: star
    .res 8, $00                                 ; $7F: colour 2
    .res 8, $FF
    .res ($F0 - $80) * 16, $00
    ; $F0-$F1: the port writes a colon and a number sign over these while its result screen is
    ; up, and puts them back at power-on and reset.
    .repeat 2
        .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55
        .byte $0F, $0F, $0F, $0F, $F0, $F0, $F0, $F0
    .endrepeat

; ---------------------------------------------------------------------------------------------
; The Remix's door lists, room maps and room colours.

zb_bank 2
remix_bank2:
remix_door_tables

zb_bank 3
remix_bank3:
remix_map_data

zb_bank 6
remix_bank6:
remix_colour_tables

; The bosses of the boss rooms.
remix_boss_tiles

.include "us_bubbles.inc"
