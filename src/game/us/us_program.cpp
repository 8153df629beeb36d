#include "game/us/us_program.h"

#include "audio/music_capture.h"
#include "features/gameplay_hooks.h"
#include "features/remix_hooks.h"
#include "features/run_tracking.h"
#include "game/program_tables.h"
#include "game/translated_game.h"
#include "language/bubble_hooks.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"
#include "machine/sprite_tags.h"

namespace {

// Instruction starts that no other instruction leads to: the game reaches them through the
// vectors, through addresses it pushes and leaves with RTS, and through JMP ($0010)/($0012).
const std::vector<uint16_t> bank4_seeds = {
    0x8000, 0x8003, 0x81B9, 0x8202, 0x82A9, 0x82ED, 0x8451, 0x86A6, 0x86AA, 0x86BD, 0x88BA, 0x8B0D, 0x8BC5,
    0x8D38, 0x8DA3, 0x8DF2, 0x8DF3, 0x8E66, 0x90BF, 0x90D2, 0x90F0, 0x9128, 0x914C, 0x916C, 0x91F7, 0x9201,
    0x9212, 0x9412, 0x9476, 0x950C, 0x9512, 0x99E8, 0x9D1D, 0x9D35, 0x9D7C, 0x9DA2, 0x9DD7, 0xAC3D, 0xACB4,
    0xACCC, 0xACF7, 0xAD32, 0xAD76, 0xADE4, 0xAE06, 0xAE2D, 0xAE4F, 0xAEA4, 0xBFD8,
};

const std::vector<uint16_t> bank5_seeds = {
    0x8000, 0x8003, 0x8398, 0x83CB, 0x83EF, 0x8587, 0x8588, 0x859D, 0x8610, 0x90FF, 0x913B, 0x914E, 0x915E,
    0x91B1, 0x91B2, 0x91B5, 0x91B6, 0x91CA, 0x91CB, 0x91DE, 0x927C, 0x927D, 0x9286, 0x92E0, 0x92EA, 0x932F,
    0x9330, 0x938C, 0x938D, 0x9390, 0x93D4, 0x93D5, 0x9416, 0x9475, 0x9476, 0x9479, 0x949C, 0x9537, 0x957F,
    0x95AC, 0x9629, 0x962A, 0x962D, 0x9642, 0x96A3, 0x96A4, 0x96B7, 0x96C1, 0x971B, 0x971C, 0x9884, 0x98C7,
    0x9DD8, 0x9E0A, 0x9E1C, 0x9E2E, 0x9FD8, 0x9FF0, 0xA0AC, 0xA0C0, 0xA187, 0xA216, 0xA2A0, 0xA436, 0xA4C5,
    0xA65C, 0xA68F, 0xA709, 0xA770, 0xA7DE, 0xA7F3, 0xA80B, 0xA85C, 0xA8FF, 0xA94D, 0xA97B, 0xA9AF, 0xAA0E,
    0xAA32, 0xAA45, 0xAA91, 0xAC7A, 0xACAF, 0xB0B5, 0xB0C7, 0xB0DE, 0xB0E4,
};

const std::vector<uint16_t> fixed_bank_seeds = {
    0xC1F3, 0xC656, 0xCD1B, 0xCD38, 0xCD45, 0xCD60, 0xCE23, 0xCE7B,
    0xCE81, 0xCE90, 0xCE9A, 0xCEA4, 0xCEAD, 0xCEB6, 0xD3CE, 0xFFD8,
};

// The reset stub: SEI, INC $FFFF (an MMC1 reset through the serial port), JMP $FF80.
const std::vector<uint8_t> reset_stub = {0x78, 0xEE, 0xFF, 0xFF, 0x4C, 0x80, 0xFF};

// Code outside the hook sites whose exact shape the port relies on.
const std::vector<ExpectedCode> fixed_bank_particulars = {
    // The wait for vertical blank: JSR $C66E / LDA $36 / BEQ $C06A, whose passes the frame hook replays.
    {0xC06A, {0x20, 0x6E, 0xC6, 0xA5, 0x36, 0xF0, 0xF9}},
    // The routine those passes call: feeds bit 1 of $045F XOR $0460 into $045F-$0466 shifted right.
    {0xC66E, {0xAD, 0x5F, 0x04, 0x29, 0x02, 0x85, 0x18, 0xAD, 0x60, 0x04, 0x29, 0x02, 0x45, 0x18,
              0x18, 0xF0, 0x01, 0x38, 0x6E, 0x5F, 0x04, 0x6E, 0x60, 0x04, 0x6E, 0x61, 0x04, 0x6E,
              0x62, 0x04, 0x6E, 0x63, 0x04, 0x6E, 0x64, 0x04, 0x6E, 0x65, 0x04, 0x6E, 0x66, 0x04, 0x60}},
    // The sprite-0 wait: LDA $23 / AND #$FC / STA $23 / BIT $2002 / BVC $C03F.
    {0xC039, {0xA5, 0x23, 0x29, 0xFC, 0x85, 0x23, 0x2C, 0x02, 0x20, 0x50, 0xFB}},
    // The push-and-RTS table: JSR $C135 / JMP $C105; LDA $C168,X / PHA / LDA $C15C,X / PHA / RTS.
    {0xC12F, {0x20, 0x35, 0xC1, 0x4C, 0x05, 0xC1, 0xBD, 0x68, 0xC1, 0x48, 0xBD, 0x5C, 0xC1, 0x48, 0x60}},
    // The music driver's way into its RAM routine at $0191, ending in JMP $0191.
    {0xCEFA, {0x8A, 0x29, 0x03, 0xA8, 0x0A, 0x0A, 0x65, 0x1F, 0x8D, 0x92, 0x01, 0x68, 0x38, 0x4C, 0x91, 0x01}},
    // The NMI handler's count of vertical blanks and its return to the wait.
    {0xC254, {0xE6, 0x36}},
    {0xC25B, {0x40}},
    {0xFFD8, reset_stub},
};

const std::vector<ExpectedCode> bank4_particulars = {{0xBFD8, reset_stub}};

// What the closure of these seeds gives over the release's ROM, in RoutineSlot order.
const EntrySetCheck us_entry_sets[] = {
    {"exec_us_fixed_bank", 3138, 0xFFDC},
    {"exec_us_bank4", 3501, 0xBFDC},
    {"exec_us_bank5", 3665, 0xB0E9},
};

}  // namespace

UsHookSites us_hook_sites() {
  UsHookSites sites;

  HookSite yield;
  yield.pc = 0xC06D;
  yield.kind = SiteKind::Yield;
  yield.instruction = {0xA5, 0x36};  // LDA $36
  yield.frame = frame_hook;

  HookSite ram_routine;
  ram_routine.pc = 0xCF07;
  ram_routine.kind = SiteKind::NativeStore;
  ram_routine.instruction = {0x4C, 0x91, 0x01};  // JMP $0191
  ram_routine.before = ram_routine_0191;
  ram_routine.cycles = 13;  // JMP 3, the routine's STA absolute 4 and its RTS 6

  sites.fixed_bank = {
      before_site(0xC03F, {0x2C, 0x02, 0x20}, sprite0_wait_hook),      // BIT $2002
      yield,
      before_site(0xC105, {0xE6, 0x38}, remix_restore_boss),           // INC $38
      before_site(0xC11D, {0xBD, 0x44, 0xC1}, remix_enter_boss_door),  // LDA $C144,X
      before_site(0xC19F, {0xA5, 0x18}, remix_door_state),             // LDA $18
      before_site(0xC597, {0xF0, 0x05}, tag_sprite),                   // BEQ $C59E
      filter_site(0xC6AA, {0x0A}, remix_pick_boss),                    // ASL A
      before_site(0xC6C3, {0x84, 0x1A}, remix_clear_room),             // STY $1A
      before_site(0xCDF4, {0x9D, 0x2D, 0x01}, midi_note_on_hook),      // STA $012D,X
      before_site(0xCE5E, {0xA5, 0x1E}, midi_channel_value_hook),      // LDA $1E
      before_site(0xCED9, {0x84, 0x1E}, midi_channel_period_hook),     // STY $1E
      ram_routine,
      filter_site(0xD0C0, {0x0A}, remix_door_boss),                    // ASL A
      before_site(0xD0C4, {0xA8}, bubble_start_hook),                  // TAY
      before_site(0xD12A, {0xA2, 0x06}, bubble_page_hook),             // LDX #6
      filter_site(0xD4C1, {0x0A}, remix_door_boss),                    // ASL A
      filter_site(0xD4EA, {0x0A}, remix_door_boss),                    // ASL A
      before_site(0xD968, {0xB1, 0x7D}, mark_door_visited),            // LDA ($7D),Y
  };
  sites.bank4 = {
      before_site(0x8488, {0xEE, 0x54, 0x03}, moon_jump_hook),         // INC $0354
      filter_site(0x8498, {0x85, 0x16}, scale_jump_velocity),          // STA $16
      before_site(0x879A, {0xA5, 0x52}, save_player_health),           // LDA $52
      before_site(0x87A9, {0xA5, 0x9E}, apply_player_damage),          // LDA $9E
      before_site(0x9425, {0xA9, 0x00}, run_timer_start),              // LDA #0
      before_site(0x9489, {0x20, 0x16, 0xC0}, result_screen_hook),     // JSR $C016
      before_site(0x949A, {0x20, 0xE8, 0xCB}, result_screen_registers),  // JSR $CBE8
      // While the result screen is up, each pass first calls $C016 and comes back here.
      branch_site(0x949D, {0xA9, 0x02}, hide_sprites_for_result_screen, 0xC016, true),  // LDA #2
      filter_site(0x94C7, {0x85, 0x9E}, full_life_hook),               // STA $9E
      filter_site(0x9533, {0x85, 0x9E}, full_life_hook),               // STA $9E
      before_site(0x9584, {0x84, 0x4D}, round_start_hook),             // STY $4D
      // A finished run goes straight on to the result screen's routine, its return left stacked.
      branch_site(0xAEB9, {0x60}, check_run_finished, 0x934A, false),  // RTS
  };
  sites.bank5 = {
      filter_site(0x80B2, {0x9D, 0xA8, 0x03}, scale_by_difficulty),    // STA $03A8,X
      before_site(0x8500, {0xA6, 0x38}, nasty_random_change),          // LDX $38
      filter_site(0x8AAD, {0x9D, 0x60, 0x03}, scale_by_difficulty_2),  // STA $0360,X
      before_site(0x8C16, {0xA6, 0x38}, run_timer_split),              // LDX $38
      before_site(0x8C80, {0xA5, 0x4C}, finish_run),                   // LDA $4C
      before_site(0xB062, {0xBD, 0x54, 0x03}, difficulty_random_change),  // LDA $0354,X
  };
  return sites;
}

bool translate_us_program(const std::vector<uint8_t>& prg_rom, const UsHookSites& sites,
                          std::vector<TranslatedRoutine>& routines, std::string& error) {
  if (prg_rom.size() != kPrgRomSize) {
    error = "no US release PRG ROM is loaded";
    return false;
  }
  // In RoutineSlot order: fixed bank, bank 4, bank 5.
  const RoutineSpec specs[] = {
      bank_spec(prg_rom, 7, fixed_bank_seeds, sites.fixed_bank, fixed_bank_particulars),
      bank_spec(prg_rom, 4, bank4_seeds, sites.bank4, bank4_particulars),
      bank_spec(prg_rom, 5, bank5_seeds, sites.bank5, {}),
  };
  return translate_program(specs, routines, error);
}

std::string us_entry_set_differences(const std::vector<TranslatedRoutine>& routines) {
  return entry_set_differences(routines, us_entry_sets, "the US release");
}

uint16_t exec_us_fixed_bank(Machine& machine, uint16_t pc) { return run_translated(machine, kFixedRoutine, pc); }
uint16_t exec_us_bank4(Machine& machine, uint16_t pc) { return run_translated(machine, kBank4Routine, pc); }
uint16_t exec_us_bank5(Machine& machine, uint16_t pc) { return run_translated(machine, kBank5Routine, pc); }
