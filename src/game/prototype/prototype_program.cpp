#include "game/prototype/prototype_program.h"

#include "audio/music_capture.h"
#include "features/gameplay_hooks.h"
#include "features/remix_hooks.h"
#include "features/run_tracking.h"
#include "game/program_tables.h"
#include "game/prototype/idle_routine_check.h"
#include "game/translated_game.h"
#include "language/bubble_hooks.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"
#include "machine/sprite_tags.h"

namespace {

// Instruction starts that no instruction of their bank leads to: the fixed bank's push-and-RTS
// dispatch and its returns enter them, and so do the pointer tables of JMP ($0010)/($0012).
// $8894 heads a loop that only leads into itself.
const std::vector<uint16_t> bank4_seeds = {
    0x8000, 0x81DA, 0x81E9, 0x81F2, 0x8247, 0x825A, 0x82AD, 0x82D6, 0x82DD, 0x82E3,
    0x87A9, 0x8ADC, 0x8AF4, 0x8B3B, 0x8B61, 0x8B96, 0x8BD8, 0x99FC, 0x9A4E, 0x9A73,
    0x9A95, 0x9AC0, 0x9AFB, 0x9B3F, 0x9B63, 0x9BAD, 0x9BCF, 0x9BF6, 0x9C18, 0x9C77,
};

const std::vector<uint16_t> bank5_seeds = {
    0x8000, 0x8003, 0x8006, 0x8009, 0x81C3, 0x820C, 0x82B3, 0x82C9, 0x82F7, 0x8437, 0x8689, 0x868D, 0x86A0,
    0x8894, 0x8AD4, 0x8AE7, 0x8BA3, 0x8C8F, 0x8CCD, 0x8D15, 0x8D16, 0x8D81, 0x8D82, 0x8DD0, 0x8DD1, 0x8DD7,
    0x8E28, 0x8E39, 0x8E44, 0x93F2, 0x9425, 0x9449, 0x95D6, 0x95D7, 0x95EC, 0x965F, 0x9662, 0xA065, 0xA066,
    0xA069, 0xA06A, 0xA06B, 0xA0A2, 0xA0A4, 0xA0B5, 0xA0C5, 0xA118, 0xA119, 0xA11C, 0xA11D, 0xA131, 0xA132,
    0xA145, 0xA14B, 0xA178, 0xA179, 0xA17C, 0xA182, 0xA1DC, 0xA1E6, 0xA220, 0xA221, 0xA27D, 0xA27E, 0xA281,
    0xA287, 0xA2C5, 0xA2C6, 0xA302, 0xA307, 0xA332, 0xA333, 0xA336, 0xA337, 0xA346, 0xA391, 0xA3A0, 0xA3D8,
    0xA3D9, 0xA3DC, 0xA3DD, 0xA3E2, 0xA3FB, 0xA3FC, 0xA3FF, 0xA414, 0xA475, 0xA476, 0xA489, 0xA48A, 0xA4A2,
    0xA4A3, 0xA4A4, 0xA4A7, 0xA511, 0xA5CD, 0xA5CE, 0xA606, 0xA607, 0xA635, 0xA63F, 0xAAD9, 0xAADA, 0xAB0B,
    0xAB1D, 0xAB2F, 0xAB37, 0xACD9, 0xACEA, 0xACF1, 0xADAD, 0xADC1, 0xAE88, 0xAF17, 0xAFA1, 0xB137, 0xB1C6,
    0xB337, 0xB33E, 0xB371, 0xB3EB, 0xB431, 0xB531, 0xB59F, 0xB5B4, 0xB5CC, 0xB61D, 0xB6BF, 0xB6C0, 0xB70B,
    0xB739, 0xB76D, 0xB7CC, 0xB90B, 0xB940, 0xB96A, 0xBC5D, 0xBC63, 0xBC69, 0xBC6F, 0xBC75, 0xBC86, 0xBC8C,
    0xBCCF, 0xBCE2, 0xBD00, 0xBD1C, 0xBD38, 0xBD42, 0xBD5C, 0xBD7C, 0xBD9C, 0xBDFD, 0xBE07, 0xBE11, 0xBE22,
};

// The fixed bank's code: fifteen runs of back-to-back instructions, each ending in one that
// doesn't fall through, with data between them (the task tables, the music's and the maps'
// tables, the vectors). Traced from its entry points instead, the set would miss code that only
// the push-and-RTS task table reaches, or that follows an RTS or JMP inside a run.
const std::vector<CodeRun> fixed_bank_runs = {
    {0xC000, 0xC138}, {0xC183, 0xC8E9}, {0xC8F3, 0xC9A3}, {0xC9AA, 0xCB10}, {0xCB5F, 0xCB82},
    {0xCB87, 0xCEE8}, {0xCF2A, 0xCF68}, {0xD06F, 0xD267}, {0xD367, 0xD48D}, {0xD4BF, 0xD5BC},
    {0xD5CD, 0xD7D2}, {0xD7D6, 0xD955}, {0xDA36, 0xDBC3}, {0xFF80, 0xFF93}, {0xFFD8, 0xFFDC},
};

// The reset stub: SEI, INC $FFFF (an MMC1 reset through the serial port), JMP $FF80.
const std::vector<uint8_t> reset_stub = {0x78, 0xEE, 0xFF, 0xFF, 0x4C, 0x80, 0xFF};

// Code outside the hook sites whose shape the port relies on, as far as the game's code is known:
// where only an instruction's kind is, only its opcode is checked. The routine at $C665 is
// checked by what it does (check_idle_routine).
const std::vector<ExpectedCode> fixed_bank_particulars = {
    // The sprite-0 wait: BIT $2002 / BVC $C03F.
    {0xC03F, {0x2C, 0x02, 0x20, 0x50, 0xFB}},
    // The wait for vertical blank: JSR $C665 / LDA $36 / BEQ $C066, whose passes the frame hook replays.
    {0xC066, {0x20, 0x65, 0xC6, 0xA5, 0x36, 0xF0, 0xF9}},
    // The task loop's call of the push-and-RTS, the JMP on to the next task, and the push-and-RTS:
    // LDA $C15F,X / PHA / LDA $C153,X / PHA / RTS.
    {0xC126, {0x20, 0x2C, 0xC1}},
    {0xC129, {0x4C}},
    {0xC12C, {0xBD, 0x5F, 0xC1, 0x48, 0xBD, 0x53, 0xC1, 0x48, 0x60}},
    // The music driver's way into its RAM routine at $0191: PLA / SEC / JMP $0191.
    {0xCED6, {0x68, 0x38, 0x4C, 0x91, 0x01}},
    // The NMI handler's return to the wait.
    {0xC252, {0x40}},
    {0xFFD8, reset_stub},
};

// What the runs and the closure of the seeds give over the prototype's ROM, in RoutineSlot
// order: the routines' tables run from the window's first address to the last entry (16349,
// 8066 and 15918 entries).
const EntrySetCheck prototype_entry_sets[] = {
    {"exec_proto_fixed_bank", 3030, 0xFFDC},
    {"exec_proto_bank4", 1996, 0x9F81},
    {"exec_proto_bank5", 4821, 0xBE2D},
};

}  // namespace

PrototypeHookSites prototype_hook_sites() {
  PrototypeHookSites sites;

  HookSite yield;
  yield.pc = 0xC069;
  yield.kind = SiteKind::Yield;
  yield.instruction = {0xA5, 0x36};  // LDA $36
  yield.frame = frame_hook;

  HookSite ram_routine;
  ram_routine.pc = 0xCED8;
  ram_routine.kind = SiteKind::NativeStore;
  ram_routine.instruction = {0x4C, 0x91, 0x01};  // JMP $0191
  ram_routine.before = ram_routine_0191;
  ram_routine.cycles = 13;  // JMP 3, the routine's STA absolute 4 and its RTS 6

  HookSite sprite_tag = before_site(0xC58E, {}, tag_sprite);
  sprite_tag.any_branch = true;

  sites.fixed_bank = {
      before_site(0xC03F, {0x2C, 0x02, 0x20}, sprite0_wait_hook),      // BIT $2002
      yield,
      before_site(0xC0FC, {0xE6, 0x38}, remix_restore_boss),           // INC $38
      before_site(0xC114, {0xBD, 0x3B, 0xC1}, remix_enter_boss_door),  // LDA $C13B,X
      before_site(0xC196, {0xA5}, remix_door_state),                   // LDA zero page
      sprite_tag,
      filter_site(0xC6A1, {0x0A}, remix_pick_boss),                    // ASL A
      before_site(0xC6BA, {0x84}, remix_clear_room),                   // STY zero page
      before_site(0xCDC5, {0x99}, midi_note_on_hook),                  // STA absolute,Y
      before_site(0xCE2F, {0xA5}, midi_channel_value_hook),            // LDA zero page
      before_site(0xCEAA, {0x84}, midi_channel_period_hook),           // STY zero page
      ram_routine,
      filter_site(0xD091, {0x0A}, remix_door_boss),                    // ASL A
      before_site(0xD095, {0xA8}, bubble_start_hook),                  // TAY
      before_site(0xD0FB, {0xA2}, bubble_page_hook),                   // LDX immediate
      filter_site(0xD44F, {0x0A}, remix_door_boss),                    // ASL A
      filter_site(0xD473, {0x0A}, remix_door_boss),                    // ASL A
      before_site(0xD853, {0xB1, 0x7D}, mark_door_visited),            // LDA ($7D),Y
  };
  sites.bank4 = {
      before_site(0x81FC, {0xA9, 0x00}, run_timer_start),              // LDA #0
      before_site(0x825A, {0x20, 0x16, 0xC0}, result_screen_hook),     // JSR $C016
      before_site(0x826B, {0x20, 0xB4, 0xCB}, result_screen_registers),  // JSR $CBB4
      // While the result screen is up, each pass first calls $C016 and comes back here.
      branch_site(0x826E, {0xA9, 0x02}, hide_sprites_for_result_screen, 0xC016, true),  // LDA #2
      filter_site(0x8298, {0x85, 0x9E}, full_life_hook),               // STA $9E
      filter_site(0x8304, {0x85, 0x9E}, full_life_hook),               // STA $9E
      before_site(0x8355, {0x84, 0x4D}, round_start_hook),             // STY $4D
      // A finished run goes straight on to the result screen's routine, its return left stacked.
      branch_site(0x9C8C, {0x60}, check_run_finished, 0x8121, false),  // RTS
  };
  sites.bank5 = {
      before_site(0x846E, {0xEE, 0x54, 0x03}, moon_jump_hook),         // INC $0354
      filter_site(0x847E, {0x85, 0x16}, scale_jump_velocity),          // STA $16
      before_site(0x877D, {0xA5, 0x52}, save_player_health),           // LDA $52
      before_site(0x878E, {0xA5, 0x9E}, apply_player_damage),          // LDA $9E
      filter_site(0x90FA, {0x9D, 0xA8, 0x03}, scale_by_difficulty),    // STA $03A8,X
      before_site(0x954F, {0xA6, 0x38}, nasty_random_change),          // LDX $38
      filter_site(0x9AA8, {0x9D, 0x60, 0x03}, scale_by_difficulty_2),  // STA $0360,X
      before_site(0x9C0C, {0xA9, 0x20}, run_timer_split),              // LDA #$20
      before_site(0x9C70, {0xA5, 0x4C}, finish_run),                   // LDA $4C
      // The Totem Pole's attack: the hook places its registers and the bank's routine at $9D42
      // runs first, returning to this JSR, where the hook puts the registers back.
      branch_site(0xA49F, {0x20, 0xE6, 0x9C}, remix_save_position, 0x9D42, true),  // JSR $9CE6
      before_site(0xBC0A, {0xBD, 0x54, 0x03}, difficulty_random_change),  // LDA $0354,X
  };
  return sites;
}

bool translate_prototype_program(const std::vector<uint8_t>& prg_rom, const PrototypeHookSites& sites,
                                 std::vector<TranslatedRoutine>& routines, std::string& error) {
  if (prg_rom.size() != kPrgRomSize) {
    error = "no Japanese prototype PRG ROM is loaded";
    return false;
  }
  // In RoutineSlot order: fixed bank, bank 4, bank 5.
  RoutineSpec specs[] = {
      bank_spec(prg_rom, 7, {}, sites.fixed_bank, fixed_bank_particulars),
      bank_spec(prg_rom, 4, bank4_seeds, sites.bank4, {}),
      bank_spec(prg_rom, 5, bank5_seeds, sites.bank5, {}),
  };
  specs[kFixedRoutine].runs = fixed_bank_runs;
  std::vector<TranslatedRoutine> translated;
  if (!translate_program(specs, translated, error)) return false;
  if (!check_idle_routine(specs[kFixedRoutine].image, error)) return false;
  routines = std::move(translated);
  return true;
}

std::string prototype_entry_set_differences(const std::vector<TranslatedRoutine>& routines) {
  return entry_set_differences(routines, prototype_entry_sets, "the prototype");
}

uint16_t exec_proto_fixed_bank(Machine& machine, uint16_t pc) { return run_translated(machine, kFixedRoutine, pc); }
uint16_t exec_proto_bank4(Machine& machine, uint16_t pc) { return run_translated(machine, kBank4Routine, pc); }
uint16_t exec_proto_bank5(Machine& machine, uint16_t pc) { return run_translated(machine, kBank5Routine, pc); }
