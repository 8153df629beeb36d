#pragma once
// The Machine: the whole emulated console and everything the port keeps per game, in one flat
// object. The translated game code and the hooks address the CPU core at the front directly;
// everything else is reached through `self`. There are no global console variables, so several
// Machines can live side by side.
//
// A Machine is about half a megabyte: it lives on the heap (machine_new) or in static storage,
// never on a stack. It holds pointers into itself, so it can be neither copied nor moved.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/midi_music.h"
#include "features/leaderboard_types.h"
#include "features/remix_state.h"
#include "language/language_patch.h"
#include "machine/apu.h"
#include "machine/sprite_tags.h"
#include "video/ntsc_palette.h"

struct Frame3D;
struct Machine;
struct TranslatedGame;

// Called once per frame by the frame hook; false ends the run.
using FrameCallback = bool (*)(Machine&);

constexpr int kRamSize = 0x800;
constexpr int kFrameHeight = 240;
constexpr int kMaxFrameWidth = 512;
constexpr int kPictureWidth = 256;

struct Machine {
  // --- CPU core: the translated routines address these fields directly. ---
  uint8_t a = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t s = 0xFD;  // the stack byte for S is ram[0x100 + S]
  uint8_t flag_n = 0;
  uint8_t flag_v = 0;
  uint8_t flag_d = 0;  // stored, pushed and pulled; the console's CPU has no decimal mode
  uint8_t flag_i = 1;
  uint8_t flag_z = 0;
  uint8_t flag_c = 0;
  std::array<uint8_t, kRamSize> ram{};
  Machine* self = this;
  uint8_t prg_bank = 0;  // PRG bank mapped at $8000 (0-7)
  uint32_t cycle_count = 0;  // CPU cycles since the current frame began
  uint16_t idle_iterations = 0;

  // --- Cartridge. ---
  std::vector<uint8_t> prg_rom;  // eight 16 KB banks; bank 7 is fixed at $C000
  std::vector<uint8_t> chr_rom;  // thirty-two 4 KB banks
  int32_t version = 0;           // 0 US release, 1 Japanese prototype
  uint8_t mmc1_shift = 0x10;     // empty: a single 1 in bit 4
  uint8_t mmc1_control = 0x0C;
  uint8_t mmc1_chr_bank0 = 0;
  uint8_t mmc1_chr_bank1 = 0;
  uint8_t mmc1_prg_register = 0;

  // --- PPU registers and video memory. ---
  uint8_t ppuctrl = 0;
  uint8_t ppumask = 0;
  uint8_t oam_addr = 0;
  uint8_t scroll_x = 0;
  uint8_t scroll_y = 0;
  uint16_t vram_addr = 0;
  uint8_t write_toggle = 0;
  uint8_t ppudata_buffer = 0;
  uint8_t vblank_toggle = 1;  // bit 7 of the next $2002 read
  std::array<uint8_t, 256> oam{};
  std::array<uint8_t, 0x800> nametable_ram{};
  std::array<uint8_t, 32> palette_ram{};
  uint8_t split_active = 0;
  uint32_t split_ppu_state = 0;  // ppuctrl | ppumask << 8 | scroll_x << 16 | scroll_y << 24
  std::array<uint8_t, 2> split_chr_banks{};

  // --- Picture. Rows are packed with a stride of frame_width, not 512. ---
  int32_t frame_width = kPictureWidth;
  std::array<uint32_t, kMaxFrameWidth * kFrameHeight> frame_buffer{};
  NesPalette colours{};
  int32_t widescreen_margin = 0;
  std::array<SpriteTag, 64> sprite_tags{};
  std::array<SpriteView, 64> sprite_views{};
  int32_t oam_snapshot_count = 1;
  MapView map_view{};
  Frame3D* frame3d = nullptr;  // not owned
  uint8_t widescreen_on = 0;

  // --- Sound. ---
  Apu apu{};
  MidiMusic midi_music{};
  std::vector<int16_t>* frame_samples = nullptr;  // the Apu's vector of the frame just ended

  // --- Remix and renderer state. ---
  RemixState remix{};
  std::array<int16_t, 16> render_carry{};
  std::array<uint8_t, 16> render_carry_flag{};
  uint8_t active_tag = kNoTag;
  std::array<uint8_t, 16> tag_top_y{};
  std::array<uint32_t, 16> tag_stamp{};
  uint8_t totem_pole_active = 0;
  uint8_t totem_position_saved = 0;
  std::array<uint8_t, 4> totem_saved_position{};

  // --- Language patch. The override tables point into glyph_patterns. ---
  uint8_t language_active = 0;
  uint8_t language_font_patched = 0;
  std::vector<TilePattern> glyph_patterns;
  std::vector<std::string> glyph_texts;
  TileOverrides language_tiles_a{};
  TileOverrides language_tiles_b{};
  TileOverrides bubble_tile_buffer{};
  int32_t bubble_chr_bank = -1;
  std::array<uint8_t, 0x2000> language_text_area{};
  BubblePages bubble_pages;
  BankTileLists bubble_reusable_tiles;
  BankTileLists bubble_blank_tiles;
  int32_t bubble_id = -1;
  int32_t bubble_page = 0;

  // --- Gameplay. ---
  uint8_t difficulty = 1;  // 0 casual, 1 normal, 2 nasty
  uint32_t rng_state = 0x9E3779B9;
  uint8_t saved_player_health = 0;
  uint8_t trainer_infinite_life = 0;
  uint8_t trainer_full_life = 0;
  int32_t trainer_start_round = 0;  // 0 off, else the round to start in (2-8)
  uint8_t trainer_super_jump = 0;
  uint8_t trainer_moon_jump = 0;
  uint8_t trainer_always_glorp = 0;
  uint8_t trainer_mark_doors = 0;
  uint8_t music_off = 0;
  uint8_t start_at_ending = 0;
  uint8_t debug_options = 0;
  uint8_t is_cheating = 0;
  uint8_t moon_jump_active = 0;
  uint64_t visited_doors = 0;

  // --- Run tracking: power-on and reset re-initialise this group as one unit. ---
  uint8_t leaderboards_on = 0;
  LeaderboardKey board_key{};
  std::string leaderboards_path;
  uint8_t run_active = 0;
  uint8_t run_started = 0;
  uint64_t run_start_frame = 0;
  uint8_t run_split_seen = 0;
  uint64_t run_split_frame = 0;
  uint32_t best_score = 0;
  uint8_t run_finished = 0;
  LeaderboardRecord last_result{};
  std::array<uint32_t, 2> last_result_ranks{};
  uint8_t result_not_saved = 0;
  int32_t finish_counter = 0;
  uint8_t result_screen_active = 0;
  uint8_t chr_patched = 0;
  std::array<uint8_t, 32> saved_chr{};  // CHR ROM $1FF00-$1FF1F before the result screen's patch

  // --- Controller and run control. ---
  uint8_t pad1_buttons = 0;  // A 0x01, B 0x02, Select 0x04, Start 0x08, Up 0x10, Down 0x20, Left 0x40, Right 0x80
  uint8_t pad1_shift = 0;
  uint8_t pad1_strobe = 0;
  uint64_t frame_count = 0;
  FrameCallback frame_callback = nullptr;
  uint8_t quit = 0;
  uint8_t reset_requested = 0;
  // The loaded game's translated program, built from the PRG bytes it runs (after any patches).
  std::shared_ptr<const TranslatedGame> translated_game;

  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  uint32_t& pixel(int x, int y) { return frame_buffer[y * frame_width + x]; }
};

// Controller bits, in the order the game reads them from $4016.
enum PadButton : uint8_t {
  kPadA = 0x01,
  kPadB = 0x02,
  kPadSelect = 0x04,
  kPadStart = 0x08,
  kPadUp = 0x10,
  kPadDown = 0x20,
  kPadLeft = 0x40,
  kPadRight = 0x80,
};

// The side margins a picture can have: none, widescreen with square or 8:7 pixels, and the 3D
// mode's narrow border. Any other value is refused, so a frame is never wider than 512.
constexpr int32_t kAllowedWidescreenMargins[] = {0, 86, 59, 16};
bool set_widescreen_margin(Machine& machine, int32_t margin);

using MachinePtr = std::unique_ptr<Machine>;

// A new Machine on the heap, constructed and ready for a ROM.
MachinePtr machine_new();
// Destroys a heap Machine; an empty owner is left as it is.
void machine_delete(MachinePtr& machine);
// Releases what the static Machine owns (ROMs, samples, MIDI, language buffers, paths); safe to
// call more than once.
void destroy_static_machine(Machine& machine);

// The Machine in use: the static one at first, then each windowed play pass's own.
extern Machine* current_machine;
