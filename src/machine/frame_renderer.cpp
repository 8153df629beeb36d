#include "machine/frame_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "machine/arena_overlay.h"
#include "machine/frame3d.h"
#include "machine/machine.h"
#include "machine/sprite_tags.h"

namespace {

// Game RAM the picture depends on.
constexpr uint16_t kScreenId = 0x032F;
constexpr uint16_t kFadeOffset = 0x044C;

constexpr int32_t kMaxMargin = (kMaxFrameWidth - kPictureWidth) / 2;
constexpr int32_t kPlayfieldRows = 192;  // the level's 24 tile rows; the status bar lies below
constexpr int32_t kHiddenSpriteY = 239;  // a sprite at Y 239 or more has no visible line
constexpr uint32_t kChrRomBytes = 0x20000;
constexpr uint32_t kPatternBankBytes = 0x1000;
constexpr int32_t kPatternBanks = 32;

// PPUMASK and PPUCTRL bits the renderer honours.
constexpr uint8_t kBackgroundLeft = 0x02;
constexpr uint8_t kSpritesLeft = 0x04;
constexpr uint8_t kBackgroundOn = 0x08;
constexpr uint8_t kSpritesOn = 0x10;
constexpr uint8_t kSpriteTable = 0x08;
constexpr uint8_t kBackgroundTable = 0x10;
// OAM attribute bits.
constexpr uint8_t kBehindBackground = 0x20;
constexpr uint8_t kFlipHorizontal = 0x40;
constexpr uint8_t kFlipVertical = 0x80;

// Screens whose side columns are drawn differently: the title has none, and two screens whose
// edge tiles $8D-$94 belong to a frame drawn only once, so the side columns take their neighbour.
constexpr uint8_t kTitleScreen = 1;
constexpr uint8_t kFramedScreenA = 2;
constexpr uint8_t kFramedScreenB = 6;
constexpr uint8_t kFrameTileFirst = 0x8D;
constexpr uint8_t kFrameTileLast = 0x94;
// The screens that show the first language font.
constexpr uint8_t kFontScreenA = 3;
constexpr uint8_t kFontScreenB = 9;
constexpr int32_t kFontBank = 31;

// The door maze, where the trainer marks the doors already visited.
constexpr uint8_t kDoorMazeRoom = 5;
constexpr uint16_t kDoorListFirst = 0x8000;
constexpr uint16_t kDoorListLast = 0xBFFF;
constexpr int kMaxDoors = 64;
constexpr uint8_t kLastDoorRow = 11;
constexpr uint8_t kDoorListEnd = 0xFF;
constexpr int32_t kDoorColumns = 256;  // 16-pixel columns of a level 4096 pixels wide
constexpr std::array<uint8_t, 3> kDoorColours = {0x18, 0x19, 0x20};

// A marked door, 16 x 32 pixels: rows 0-15 its upper half, 16-31 its lower half. A full stop is
// the backdrop; a, b, c are the colours of kDoorColours.
constexpr const char* kDoorPicture[32] = {
    ".aaaaaaaaaaaaaa.", "aabbbbbbbbbbbbaa", "acccccccccccccca", "abbbbbbbbbbbbbba", "abbbbbbbbbbbbbba",
    "abbbbbbbbbbbbbba", "aabbbbbbbbbbbbaa", ".aaaaaaaaaaaaaa.", "aacaa......aacaa", "abcba......abcba",
    "abcba......abcba", ".acba......abca.", "ababa......ababa", "abca........acba", "abcba......abcba",
    ".acba......abca.", "ababa......ababa", "abca........acba", "abcba......abcba", ".acba......abca.",
    "ababa......ababa", "abca........acba", "abcba......abcba", "abcba......abcba", "abcba......abcba",
    "abcba......abcba", "abcba......abcba", "abcba......abcba", "aacca......accaa", "cccccaaaaaaccccc",
    "bbbbbbaaaabbbbbb", "aaaaaaaaaaaaaaaa",
};

// Bit b of a pattern byte moved to bit 2b: one plane of a tile row spread so that the two planes
// interleave into eight 2-bit pixel values, the leftmost pixel in bits 14-15.
constexpr std::array<uint16_t, 256> kSpreadPlane = [] {
  std::array<uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) table[byte] |= static_cast<uint16_t>(((byte >> bit) & 1) << (2 * bit));
  }
  return table;
}();

// Per pattern byte, eight bytes in pixel order: 1 where the pixel's bit is set.
constexpr std::array<uint64_t, 256> kPixelsDrawn = [] {
  std::array<uint64_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      const uint64_t drawn = (byte >> (7 - pixel)) & 1;
      if constexpr (std::endian::native == std::endian::little) {
        table[byte] |= drawn << (8 * pixel);
      } else {
        table[byte] |= drawn << (8 * (7 - pixel));
      }
    }
  }
  return table;
}();

uint16_t tile_row_bits(const uint8_t* pattern, int32_t fine_row) {
  return static_cast<uint16_t>(kSpreadPlane[pattern[fine_row]] | kSpreadPlane[pattern[fine_row + 8]] << 1);
}

int pixel_value(uint16_t bits, int32_t fine_column) { return (bits >> (14 - 2 * fine_column)) & 3; }

// The picture unit's state for a line: the registers as the game left them for the frame, or as
// they stood at its sprite-0 wait.
struct LineState {
  uint8_t ppuctrl = 0;
  uint8_t ppumask = 0;
  uint8_t scroll_x = 0;
  uint8_t scroll_y = 0;
  uint8_t bank0 = 0;
  uint8_t bank1 = 0;
};

// What holds for the whole frame.
struct FrameSetup {
  Machine* machine = nullptr;
  const uint8_t* chr = nullptr;  // 128 KB
  int32_t width = kPictureWidth;
  int32_t margin = 0;
  LineState top{};
  LineState current{};
  int32_t split_line = kFrameHeight;  // may lie below the frame
  bool side_map = false;
  int32_t screen_x = 0;
  int32_t view_x = 0;
  ArenaOverlay overlay{};
  bool doors = false;
  uint8_t screen_id = 0;
  uint32_t backdrop = 0;
  std::array<uint32_t, 16> background_colours{};  // 4 x palette + value; value 0 is the backdrop
  std::array<uint32_t, 3> door_colours{};
  uint32_t* sprite_layer = nullptr;  // the 3D record's sprite layer; none while there is no record
};

// What holds for one line of the background.
struct Line {
  bool playfield = false;  // above the split line
  const LineState* state = nullptr;
  int32_t offset = 0;  // frame column of picture column 0
  int32_t ys = 0;      // the scrolled row
  int32_t hx = 0;      // horizontal offset into the two nametables side by side
  const uint8_t* nametable_ram = nullptr;
  std::array<uint16_t, 2> nametable{};  // nametable RAM offset of the left and the right table
  const uint8_t* patterns = nullptr;
  const TileOverrides* replacements = nullptr;
  bool clip_left = false;
  bool map_line = false;
  bool door_line = false;
  int32_t mask_begin = 0;  // frame columns [mask_begin, mask_end) may be read by a behind-background sprite
  int32_t mask_end = 0;
  uint32_t* pixels = nullptr;
  uint8_t* mask = nullptr;
};

struct TileRef {
  uint8_t tile = 0;
  uint8_t palette = 0;
  uint8_t column = 0;  // tile column 0-31, for the overlay
};

struct ShadedTile {
  std::array<uint32_t, 8> colour{};
  std::array<uint8_t, 8> mask{};
};

// --- Work buffers, shared by every Machine: one frame is rendered at a time. ---

// 1 where the background drew a pattern pixel or a door mark; behind-background sprites hide there.
std::array<uint8_t, kMaxFrameWidth * kFrameHeight> background_mask;
// Per frame line, the frame columns that behind-background sprites cover: the whole-tile runs
// leave the mask out and fill it in only there, since nothing else reads it.
struct MaskSpan {
  int16_t begin = 0;
  int16_t end = 0;
};
std::array<MaskSpan, kFrameHeight> mask_spans;
// The lines of the tile row being drawn: kept here, since building eight lines' defaults for
// every tile row costs more than drawing its cut tiles.
std::array<Line, 8> block_lines;
// Per 16-pixel level column, bit m set where a marked door's upper half covers metatile row m.
std::array<uint16_t, kDoorColumns> door_columns;
// A CHR ROM shorter than 128 KB, padded with zeros so that every bank reads in bounds.
std::array<uint8_t, kChrRomBytes> padded_chr;

// Level cells of the side columns, per tile column of the frame: the 8 lines of a tile row share them.
struct MapCellCache {
  static constexpr int kColumns = kMaxFrameWidth / 8 + 1;
  int32_t first_column = 0;
  std::array<int16_t, kColumns> row{};
  std::array<TileRef, kColumns> cell{};
};
MapCellCache map_cells;

// Per background palette, the colour words of four pixels for each pair of pattern nibbles
// (plane 0 in the high half of the index): half a tile row in one copy. Rebuilt only when the
// frame's background colours differ from those it was built for.
using QuadColours = std::array<std::array<uint32_t, 4>, 256>;
std::array<QuadColours, 4> quad_colours;
std::array<uint32_t, 16> quad_colours_source;
bool quad_colours_built = false;

// Per quad index, the pattern values of its four pixels.
constexpr std::array<std::array<uint8_t, 4>, 256> kQuadValues = [] {
  std::array<std::array<uint8_t, 4>, 256> table{};
  for (int index = 0; index < 256; ++index) {
    for (int pixel = 0; pixel < 4; ++pixel) {
      table[index][pixel] = static_cast<uint8_t>(((index >> (7 - pixel)) & 1) | (((index >> (3 - pixel)) & 1) << 1));
    }
  }
  return table;
}();

// Rebuilds the palettes whose four colours changed: a palette fade changes them every few frames.
void build_quad_colours(const std::array<uint32_t, 16>& colours) {
  for (int palette = 0; palette < 4; ++palette) {
    const uint32_t* wanted = &colours[4 * palette];
    if (quad_colours_built && std::equal(wanted, wanted + 4, &quad_colours_source[4 * palette])) continue;
    for (int index = 0; index < 256; ++index) {
      for (int pixel = 0; pixel < 4; ++pixel) quad_colours[palette][index][pixel] = wanted[kQuadValues[index][pixel]];
    }
  }
  quad_colours_source = colours;
  quad_colours_built = true;
}

// --- Frame set-up. ---

uint8_t prg_byte(const Machine& machine, uint32_t offset) {
  return offset < machine.prg_rom.size() ? machine.prg_rom[offset] : 0;
}

const uint8_t* chr_patterns(const Machine& machine) {
  if (machine.chr_rom.size() >= kChrRomBytes) return machine.chr_rom.data();
  padded_chr.fill(0);
  std::copy(machine.chr_rom.begin(), machine.chr_rom.end(), padded_chr.begin());
  return padded_chr.data();
}

void place_picture(FrameSetup& frame) {
  const MapView& view = frame.machine->map_view;
  frame.side_map = frame.machine->split_active && frame.margin > 0 && view.valid;
  frame.screen_x = frame.margin;
  if (!frame.side_map) return;
  const int32_t scroll = view.scroll_pixels;
  const int32_t level_width = view.row_limit;
  const int32_t width = frame.width;
  // At the level's ends the picture slides sideways so that no level beyond them shows.
  if (level_width >= width && scroll - frame.margin < 0) {
    frame.screen_x = scroll;
  } else if (level_width >= width && scroll - frame.margin > level_width - width) {
    frame.screen_x = scroll + width - level_width;
  }
  frame.view_x = scroll - frame.screen_x;
}

// Reads the door list and marks the 16-pixel columns of the visited doors.
bool mark_doors(const Machine& machine) {
  const MapView& view = machine.map_view;
  if (!machine.trainer_mark_doors || machine.visited_doors == 0 || !view.valid || view.room_id != kDoorMazeRoom ||
      view.table_7b < kDoorListFirst || view.table_7b > kDoorListLast) {
    return false;
  }
  door_columns.fill(0);
  // The list's 6502 address is its offset in the ROM: bank 2 as it appears at $8000.
  for (int door = 0; door < kMaxDoors; ++door) {
    const uint32_t entry = view.table_7b + 2u * door;
    if (entry + 1 > kDoorListLast) break;
    const uint8_t row = prg_byte(machine, entry);
    if (row == kDoorListEnd) break;
    if (!((machine.visited_doors >> door) & 1) || row < 1 || row > kLastDoorRow) continue;
    const int32_t column = prg_byte(machine, entry + 1) - 16 * view.row_base;
    if (column >= 0 && column < kDoorColumns) door_columns[column] |= static_cast<uint16_t>(1u << (row - 1));
  }
  return true;
}

void set_colours(FrameSetup& frame) {
  const Machine& machine = *frame.machine;
  const uint8_t backdrop = frame.overlay.on ? frame.overlay.backdrop : machine.palette_ram[0];
  frame.backdrop = machine.colours[backdrop & 0x3F];
  for (int entry = 0; entry < 16; ++entry) {
    frame.background_colours[entry] =
        entry % 4 == 0 ? frame.backdrop : machine.colours[machine.palette_ram[entry] & 0x3F];
  }
  build_quad_colours(frame.background_colours);
  const uint8_t fade = machine.ram[kFadeOffset];
  for (size_t i = 0; i < kDoorColours.size(); ++i) {
    frame.door_colours[i] = machine.colours[faded_colour(kDoorColours[i], fade) & 0x3F];
  }
}

FrameSetup setup_frame(Machine& machine) {
  FrameSetup frame;
  frame.machine = &machine;
  // A margin beyond what the frame buffer holds is never used.
  frame.margin = std::clamp(machine.widescreen_margin, 0, kMaxMargin);
  frame.width = kPictureWidth + 2 * frame.margin;
  machine.frame_width = frame.width;
  frame.chr = chr_patterns(machine);
  frame.screen_id = machine.ram[kScreenId];

  frame.current = {machine.ppuctrl, machine.ppumask, machine.scroll_x, machine.scroll_y, machine.mmc1_chr_bank0,
                   machine.mmc1_chr_bank1};
  frame.top = frame.current;
  if (machine.split_active) {
    const uint32_t saved = machine.split_ppu_state;
    frame.top = {static_cast<uint8_t>(saved), static_cast<uint8_t>(saved >> 8), static_cast<uint8_t>(saved >> 16),
                 static_cast<uint8_t>(saved >> 24), machine.split_chr_banks[0], machine.split_chr_banks[1]};
    // The game's split waits for sprite 0, which the console reports a few lines below its Y.
    frame.split_line = machine.oam[0] + 3;
  }
  place_picture(frame);
  frame.overlay = arena_overlay_begin(machine);
  set_colours(frame);
  frame.doors = mark_doors(machine);
  if (machine.frame3d) frame.sprite_layer = machine.frame3d->sprite_image.data();
  return frame;
}

Line setup_line(const FrameSetup& frame, int32_t y) {
  const Machine& machine = *frame.machine;
  Line line;
  line.playfield = y < frame.split_line;
  line.state = line.playfield ? &frame.top : &frame.current;
  const LineState& state = *line.state;
  line.offset = line.playfield ? frame.screen_x : frame.margin;
  // The vertical scroll set at the top of the frame holds on the status-bar lines too.
  line.ys = y + frame.top.scroll_y;
  int32_t vertical = (state.ppuctrl >> 1) & 1;
  if (line.ys >= kFrameHeight) {
    line.ys -= kFrameHeight;
    vertical ^= 1;
  }
  line.hx = 256 * (state.ppuctrl & 1) + state.scroll_x;
  line.nametable_ram = machine.nametable_ram.data();

  switch (machine.mmc1_control & 3) {
    case 0: line.nametable = {0, 0}; break;
    case 1: line.nametable = {0x400, 0x400}; break;
    case 2: line.nametable = {0, 0x400}; break;
    default: line.nametable = {static_cast<uint16_t>(0x400 * vertical), static_cast<uint16_t>(0x400 * vertical)}; break;
  }

  const int32_t bank = ((state.ppuctrl & kBackgroundTable) ? state.bank1 : state.bank0) % kPatternBanks;
  line.patterns = frame.chr + bank * kPatternBankBytes;
  if (machine.language_active) {
    if (bank == kFontBank) {
      const bool first_font = frame.screen_id == kFontScreenA || frame.screen_id == kFontScreenB;
      line.replacements = first_font ? &machine.language_tiles_a : &machine.language_tiles_b;
    } else if (bank == machine.bubble_chr_bank) {
      line.replacements = &machine.bubble_tile_buffer;
    }
  }
  line.clip_left = !(state.ppumask & kBackgroundLeft);
  line.map_line = frame.side_map && line.playfield && line.ys < kPlayfieldRows;
  line.door_line = frame.doors && line.playfield && line.ys < kPlayfieldRows;
  line.mask_begin = mask_spans[y].begin;
  line.mask_end = mask_spans[y].end;
  line.pixels = &frame.machine->frame_buffer[y * frame.width];
  line.mask = &background_mask[y * frame.width];
  return line;
}

// --- Background pixels. ---

void fill_backdrop(const FrameSetup& frame, const Line& line, int32_t begin, int32_t end) {
  begin = std::max(begin, 0);
  end = std::min(end, frame.width);
  if (begin >= end) return;
  std::fill(line.pixels + begin, line.pixels + end, frame.backdrop);
  std::memset(line.mask + begin, 0, end - begin);
}

// The 16 bytes of a background tile: the language patch's drawing where it has one.
const uint8_t* tile_pattern(const uint8_t* patterns, const TileOverrides* replacements, uint8_t tile) {
  if (replacements) {
    if (const TilePattern* replacement = (*replacements)[tile]) return replacement->data();
  }
  return patterns + 16 * tile;
}

void shade_tile(const FrameSetup& frame, const Line& line, const TileRef& ref, ShadedTile& out) {
  const int32_t fine_row = line.ys & 7;
  const uint16_t bits = tile_row_bits(tile_pattern(line.patterns, line.replacements, ref.tile), fine_row);
  if (!frame.overlay.on) {
    const uint32_t* colours = &frame.background_colours[4 * ref.palette];
    for (int i = 0; i < 8; ++i) {
      const int value = pixel_value(bits, i);
      out.colour[i] = colours[value];
      out.mask[i] = value != 0;
    }
    return;
  }
  ArenaPixelQuery query{line.playfield, static_cast<uint8_t>(line.ys / 8), ref.column, ref.tile, 0,
                        ref.palette,    0,                                static_cast<uint8_t>(fine_row)};
  for (int i = 0; i < 8; ++i) {
    query.value = static_cast<uint8_t>(pixel_value(bits, i));
    query.fine_x = static_cast<uint8_t>(i);
    const BackgroundPixel pixel = arena_pixel(*frame.machine, query);
    out.colour[i] = pixel.colour;
    out.mask[i] = pixel.mask;
  }
}

// The quad indices of a tile's rows, a byte per row with row 0 lowest: the left halves' from
// the planes' high nibbles, the right halves' from their low ones. Worked out with a few
// register operations rather than table loads: memory accesses bound the tile loops, and a
// row's copies already take four. A whole tile's eight rows come from two 8-byte loads.
struct TileQuads {
  static_assert(std::endian::native == std::endian::little);
  static constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  static constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0F;
  uint64_t left = 0;
  uint64_t right = 0;

  TileQuads(uint64_t plane0, uint64_t plane1)
      : left((plane0 & kHighNibbles) | (plane1 >> 4 & kLowNibbles)),
        right((plane0 << 4 & kHighNibbles) | (plane1 & kLowNibbles)) {}

  static TileQuads whole_tile(const uint8_t* pattern) {
    uint64_t plane0;
    uint64_t plane1;
    std::memcpy(&plane0, pattern, 8);
    std::memcpy(&plane1, pattern + 8, 8);
    return {plane0, plane1};
  }

  // Row `row` from the palette's quad colours.
  void put(const uint32_t* quads, uint32_t row, uint32_t* out) const {
    std::memcpy(out, quads + 4 * (left >> 8 * row & 0xFF), 16);
    std::memcpy(out + 4, quads + 4 * (right >> 8 * row & 0xFF), 16);
  }
};

// One whole tile row: two copies from the palette's quad colours and, when asked, the mask.
template <bool kMask>
void put_tile_row(const uint32_t* quads, uint32_t plane0, uint32_t plane1, uint32_t* out, uint8_t* out_mask) {
  TileQuads(plane0, plane1).put(quads, 0, out);
  if constexpr (kMask) {
    const uint64_t drawn = kPixelsDrawn[plane0 | plane1];
    std::memcpy(out_mask, &drawn, sizeof drawn);
  }
}

// Words [0, count) of `from` into `out`, count at most 4, in at most two stores.
void copy_words(const uint32_t* from, int32_t count, uint32_t* out) {
  if (count == 4) {
    std::memcpy(out, from, 16);
    return;
  }
  if (count & 2) {
    std::memcpy(out, from, 8);
    from += 2;
    out += 2;
  }
  if (count & 1) *out = *from;
}

// The low `count` bytes of `bytes` (little-endian order), count at most 8, in at most three stores.
void put_bytes(uint64_t bytes, int32_t count, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  if (count == 8) {
    std::memcpy(out, &bytes, 8);
    return;
  }
  if (count & 4) {
    std::memcpy(out, &bytes, 4);
    bytes >>= 32;
    out += 4;
  }
  if (count & 2) {
    std::memcpy(out, &bytes, 2);
    bytes >>= 16;
    out += 2;
  }
  if (count & 1) *out = static_cast<uint8_t>(bytes);
}

// One row of a tile, ready to give any part of it: the quad colours of its two halves and the
// pixels it draws. Parts are copied from the quad table a few pixels a store: its words were
// not just written, so the loads need not wait on stores as reads of a fresh copy would.
struct TileRowPixels {
  const uint32_t* left = nullptr;   // pixels 0-3
  const uint32_t* right = nullptr;  // pixels 4-7
  uint64_t drawn = 0;               // byte i: 1 where pixel i is drawn

  TileRowPixels(const uint8_t* pattern, int32_t fine_row, int32_t palette) {
    const uint8_t plane0 = pattern[fine_row];
    const uint8_t plane1 = pattern[fine_row + 8];
    const TileQuads quads(plane0, plane1);
    const uint32_t* palette_quads = quad_colours[palette][0].data();
    left = palette_quads + 4 * (quads.left & 0xFF);
    right = palette_quads + 4 * (quads.right & 0xFF);
    drawn = kPixelsDrawn[plane0 | plane1];
  }

  // Pixels fine..fine + count - 1 (count at most 8) into out[0, count) and out_mask[0, count).
  void put(int32_t fine, int32_t count, uint32_t* out, uint8_t* out_mask) const {
    put_bytes(drawn >> 8 * fine, count, out_mask);
    const int32_t end = fine + count;
    if (fine < 4) {
      const int32_t from_left = std::min(end, 4) - fine;
      copy_words(left + fine, from_left, out);
      out += from_left;
      fine = 4;
    }
    if (end > 4) copy_words(right + (fine - 4), end - fine, out);
  }
};

// Writes tile rows of one line. What it reads is copied here first: stores into the frame
// would otherwise make the compiler reload every field of the frame and the line after each one.
struct TileWriter {
  const FrameSetup* frame = nullptr;
  const Line* line = nullptr;
  const uint8_t* patterns = nullptr;
  const TileOverrides* replacements = nullptr;
  int32_t fine_row = 0;
  bool overlay = false;
  uint32_t* pixels = nullptr;
  uint8_t* mask = nullptr;

  TileWriter(const FrameSetup& for_frame, const Line& for_line)
      : frame(&for_frame),
        line(&for_line),
        patterns(for_line.patterns),
        replacements(for_line.replacements),
        fine_row(for_line.ys & 7),
        overlay(for_frame.overlay.on),
        pixels(for_line.pixels),
        mask(for_line.mask) {}

  // Pixels fine..fine + count - 1 of the tile's row, at frame column f onwards.
  void write(const TileRef& ref, int32_t f, int32_t fine, int32_t count) const {
    if (overlay) {
      ShadedTile shaded;
      shade_tile(*frame, *line, ref, shaded);
      std::copy_n(shaded.colour.begin() + fine, count, pixels + f);
      std::copy_n(shaded.mask.begin() + fine, count, mask + f);
      return;
    }
    const TileRowPixels row(tile_pattern(patterns, replacements, ref.tile), fine_row, ref.palette);
    row.put(fine, count, pixels + f, mask + f);
  }
};

// A line's row of the two nametables that lie side by side, ax = 0-511 across both.
struct NametableRow {
  const uint8_t* ram = nullptr;
  std::array<uint16_t, 2> tables{};
  int32_t tile_row = 0;
  int32_t attribute_row = 0;
  int32_t attribute_shift = 0;

  explicit NametableRow(const Line& line)
      : ram(line.nametable_ram),
        tables(line.nametable),
        tile_row(32 * (line.ys >> 3)),
        attribute_row(0x3C0 + 8 * (line.ys >> 5)),
        attribute_shift(4 * ((line.ys >> 4) & 1)) {}

  TileRef at(int32_t ax) const {
    const uint32_t base = tables[(ax >> 8) & 1];
    const int32_t column = (ax >> 3) & 31;
    TileRef ref;
    ref.tile = ram[base + tile_row + column];
    ref.column = static_cast<uint8_t>(column);
    const uint8_t attribute = ram[base + attribute_row + (column >> 2)];
    ref.palette = (attribute >> (attribute_shift + 2 * ((ax >> 4) & 1))) & 3;
    return ref;
  }
};

// `count` whole tiles from tile column `tile_column` of one nametable row onwards, each in
// `lines` lines from fine row `fine_row` down, `stride` words apart: the common case without the
// overlay. A tile and its palette are looked up once for all the lines of its tile row. Kept
// out of line so that its pointers stay in registers, and walked four tiles per attribute byte.
// The mask is left to draw_tile_masks. The lines stay within the tile row (fine_row + lines is
// at most 8); kLines, when not 0, is their number.
template <bool kReplaced, uint32_t kLines>
[[gnu::noinline]] void draw_tile_run(const uint8_t* tiles, const uint8_t* attributes, uint32_t attribute_shift,
                                     uint32_t tile_column, uint32_t count, const uint8_t* patterns,
                                     const TileOverrides* replacements, uint32_t fine_row, uint32_t lines,
                                     size_t stride, uint32_t* out) {
  const uint32_t* quad_words = quad_colours[0][0].data();
  constexpr uint32_t kPaletteWords = 256 * 4;
  if constexpr (kLines != 0) lines = kLines;
  if constexpr (kLines == 8) fine_row = 0;  // the whole tile row: a constant row for each line
  auto draw = [&](uint32_t column, const uint32_t* quads) {
    const size_t tile = tiles[column];
    const TileQuads rows = TileQuads::whole_tile(
        kReplaced ? tile_pattern(patterns, replacements, static_cast<uint8_t>(tile)) : patterns + 16 * tile);
    uint32_t* line_out = out;
#pragma GCC unroll 8
    for (uint32_t r = 0; r < lines; ++r, line_out += stride) rows.put(quads, fine_row + r, line_out);
    out += 8;
  };
  auto quads_of = [&](uint32_t column) {
    return quad_words + ((attributes[column >> 2] >> (attribute_shift + (column & 2))) & 3) * kPaletteWords;
  };
  const uint32_t last = tile_column + count;
  for (; tile_column < last && (tile_column & 3) != 0; ++tile_column) draw(tile_column, quads_of(tile_column));
  for (; tile_column + 4 <= last; tile_column += 4) {
    const uint32_t attribute = attributes[tile_column >> 2] >> attribute_shift;
    const uint32_t* left = quad_words + (attribute & 3) * kPaletteWords;
    const uint32_t* right = quad_words + ((attribute >> 2) & 3) * kPaletteWords;
    draw(tile_column, left);
    draw(tile_column + 1, left);
    draw(tile_column + 2, right);
    draw(tile_column + 3, right);
  }
  for (; tile_column < last; ++tile_column) draw(tile_column, quads_of(tile_column));
}

// Whole tiles from picture column `column` (at a tile boundary) up to `end`, in runs that stay
// within one nametable, on `lines` lines from `line` down that share its tile row: each line
// `stride` words below the one before.
void draw_whole_tiles(const Line& line, int32_t lines, size_t stride, int32_t column, int32_t end) {
  const NametableRow row(line);
  const int32_t fine_row = line.ys & 7;
  while (column + 8 <= end) {
    const int32_t ax = line.hx + column;
    const uint8_t* table = row.ram + row.tables[(ax >> 8) & 1];
    const int32_t tile_column = (ax >> 3) & 31;
    const int32_t count = std::min(32 - tile_column, (end - column) >> 3);
    uint32_t* out = line.pixels + line.offset + column;
    const uint8_t* tiles = table + row.tile_row;
    const uint8_t* attributes = table + row.attribute_row;
    if (line.replacements) {
      draw_tile_run<true, 0>(tiles, attributes, row.attribute_shift, tile_column, count, line.patterns,
                             line.replacements, fine_row, lines, stride, out);
    } else if (lines == 8) {
      draw_tile_run<false, 8>(tiles, attributes, row.attribute_shift, tile_column, count, line.patterns, nullptr,
                              fine_row, lines, stride, out);
    } else {
      draw_tile_run<false, 0>(tiles, attributes, row.attribute_shift, tile_column, count, line.patterns, nullptr,
                              fine_row, lines, stride, out);
    }
    column += 8 * count;
  }
}

// The mask of the whole tiles from picture column `begin` (at a tile boundary) up to `end`, where
// a behind-background sprite may read it.
void draw_tile_masks(const Line& line, const NametableRow& row, int32_t begin, int32_t end) {
  int32_t first = line.mask_begin - line.offset;
  int32_t last = line.mask_end - line.offset;
  if (first >= last) return;
  // The side columns may copy the picture's outer columns, mask and all.
  if (first < 0 || last > kPictureWidth) {
    first = 0;
    last = kPictureWidth;
  }
  first = std::max(first, begin);
  last = std::min(last, end);
  const int32_t fine_row = line.ys & 7;
  for (int32_t column = begin + ((first - begin) & ~7); column < last; column += 8) {
    const uint8_t* pattern = tile_pattern(line.patterns, line.replacements, row.at(line.hx + column).tile) + fine_row;
    const uint64_t drawn = kPixelsDrawn[pattern[0] | pattern[8]];
    std::memcpy(line.mask + line.offset + column, &drawn, sizeof drawn);
  }
}

// The tile under picture column `column` of a nametable row, ready to give any of its rows:
// the tiles cut at a line's ends are the same on every line of their tile row.
struct RowTile {
  const uint8_t* pattern = nullptr;
  int32_t palette = 0;

  RowTile(const Line& line, const NametableRow& row, int32_t column) {
    const TileRef ref = row.at(line.hx + column);
    pattern = tile_pattern(line.patterns, line.replacements, ref.tile);
    palette = ref.palette;
  }

  TileRowPixels at(int32_t fine_row) const { return {pattern, fine_row, palette}; }
};

// The tiles cut at the ends of frame columns [begin, end), at least 16 of them, with `head`
// pixels on the left and `tail` on the right (0: none cut). row_at(f) gives the row of the tile
// under frame column f.
template <typename RowAt>
void draw_cut_tiles(const Line& line, int32_t begin, int32_t end, int32_t head, int32_t tail, RowAt row_at) {
  if (head != 0) row_at(begin).put(8 - head, head, line.pixels + begin, line.mask + begin);
  if (tail != 0) row_at(end - 1).put(0, tail, line.pixels + end - tail, line.mask + end - tail);
}

// Picture columns [begin, end) as the nametables hold them, each at frame column offset + column,
// on the lines of a tile row.
void draw_nametable(const FrameSetup& frame, std::span<const Line> lines, int32_t begin, int32_t end) {
  const Line& first = lines.front();
  const NametableRow row(first);
  const int32_t offset = first.offset;
  const int32_t head = (8 - ((first.hx + begin) & 7)) & 7;  // pixels of a tile cut on the left
  const int32_t tail = (first.hx + end) & 7;                // and on the right
  if (!frame.overlay.on && end - begin >= 16) {
    const RowTile head_tile(first, row, begin);
    const RowTile tail_tile(first, row, end - 1);
    for (const Line& line : lines) {
      const int32_t fine_row = line.ys & 7;
      draw_cut_tiles(line, offset + begin, offset + end, head, tail,
                     [&](int32_t f) { return (f == offset + begin ? head_tile : tail_tile).at(fine_row); });
      draw_tile_masks(line, row, begin + head, end - tail);
    }
    draw_whole_tiles(first, static_cast<int32_t>(lines.size()), static_cast<size_t>(frame.width), begin + head,
                     end - tail);
    return;
  }
  for (const Line& line : lines) {
    const TileWriter writer(frame, line);
    for (int32_t column = begin; column < end;) {
      const int32_t ax = line.hx + column;
      const int32_t fine = ax & 7;
      const int32_t count = std::min(8 - fine, end - column);
      writer.write(row.at(ax), offset + column, fine, count);
      column += count;
    }
  }
}

// The picture column whose tile a side-column pixel at picture column xr (< 0 or > 255) shows.
int32_t edge_source(const FrameSetup& frame, int32_t xr) {
  if (frame.side_map) return xr < 0 ? 0 : 255;
  return xr < 0 ? (xr & 31) : 224 + (xr & 31);
}

// Side columns tile by tile from the nametables, for the cases a plain copy of the picture's
// outer columns does not cover.
void draw_edge_span(const FrameSetup& frame, const Line& line, int32_t begin, int32_t end) {
  const bool framed =
      !frame.side_map && (frame.screen_id == kFramedScreenA || frame.screen_id == kFramedScreenB);
  const NametableRow row(line);
  ShadedTile shaded;
  for (int32_t f = begin; f < end;) {
    const int32_t xr = f - line.offset;
    const int32_t source = edge_source(frame, xr);
    const int32_t ax = line.hx + source;
    // A run of pixels from one tile: beside a side map one tile column repeats throughout,
    // otherwise the run ends with the tile or where the repeated 32 columns start over.
    const int32_t run = frame.side_map ? end - f : std::min({8 - (ax & 7), 32 - (source & 31), end - f});
    TileRef ref = row.at(ax);
    if (framed && ref.tile >= kFrameTileFirst && ref.tile <= kFrameTileLast) {
      ref.tile = row.at((ax & ~0xFF) | ((ref.column | 1) << 3)).tile;
    }
    shade_tile(frame, line, ref, shaded);
    // The tile's row turned to start at pixel f, then laid down eight pixels at a time.
    const int32_t fine = line.hx + xr;
    ShadedTile turned;
    for (int32_t i = 0; i < 8; ++i) {
      turned.colour[i] = shaded.colour[(fine + i) & 7];
      turned.mask[i] = shaded.mask[(fine + i) & 7];
    }
    for (int32_t i = 0; i < run; i += 8) {
      const int32_t count = std::min(8, run - i);
      std::copy_n(turned.colour.begin(), count, line.pixels + f + i);
      std::copy_n(turned.mask.begin(), count, line.mask + f + i);
    }
    f += run;
  }
}

// `count` words or bytes, eight at a time in copies of a fixed size, which the compiler turns
// into a few moves instead of a loop of small ones; the last eight overlap the ones before.
template <typename T>
void copy_eights(const T* from, int32_t count, T* to) {
  if (count < 8) {
    std::copy_n(from, count, to);
    return;
  }
  for (int32_t i = 0; i + 8 < count; i += 8) std::memcpy(to + i, from + i, 8 * sizeof(T));
  std::memcpy(to + count - 8, from + count - 8, 8 * sizeof(T));
}

// Frame columns [begin, end) from the 32 frame columns at source: frame column f takes the
// one whose distance from the picture's column 0 is the same modulo 32. The mask goes along
// only where a behind-background sprite may read it.
void copy_picture_columns(const Line& line, int32_t begin, int32_t end, int32_t source) {
  const bool mask = line.mask_begin < end && line.mask_end > begin;
  for (int32_t f = begin; f < end;) {
    const int32_t phase = (f - line.offset) & 31;
    const int32_t count = std::min(32 - phase, end - f);
    copy_eights(line.pixels + source + phase, count, line.pixels + f);
    if (mask) copy_eights(line.mask + source + phase, count, line.mask + f);
    f += count;
  }
}

void draw_edges(const FrameSetup& frame, const Line& line) {
  const int32_t left_end = std::clamp(line.offset, 0, frame.width);
  const int32_t right_begin = std::clamp(line.offset + kPictureWidth, 0, frame.width);
  if (left_end == 0 && right_begin == frame.width) return;  // the picture fills the line
  if (!frame.side_map) {
    if (frame.screen_id == kTitleScreen && line.ys < kPlayfieldRows) {
      fill_backdrop(frame, line, 0, left_end);
      fill_backdrop(frame, line, right_begin, frame.width);
      return;
    }
    if (frame.screen_id != kFramedScreenA && frame.screen_id != kFramedScreenB) {
      // The side columns repeat the picture's outer 32 columns, already drawn on this line.
      copy_picture_columns(line, 0, left_end, line.offset);
      copy_picture_columns(line, right_begin, frame.width, line.offset + 224);
      return;
    }
  }
  draw_edge_span(frame, line, 0, left_end);
  draw_edge_span(frame, line, right_begin, frame.width);
}

// The level cell at tile column tc (any integer) and tile row row, through the frame's cache.
const TileRef& map_cell(const FrameSetup& frame, int32_t tc, int32_t row) {
  const int32_t slot = tc - map_cells.first_column;
  if (map_cells.row[slot] == row) return map_cells.cell[slot];
  // Outside the level the two outermost tile columns alternate.
  const int32_t level_columns = std::max(frame.machine->map_view.row_limit / 8, 2);
  int32_t column = tc;
  if (column < 0) {
    column &= 1;
  } else if (column >= level_columns) {
    column = level_columns - 2 + (column & 1);
  }
  TileRef& ref = map_cells.cell[slot];
  map_tile(*frame.machine, frame.machine->map_view, column, row, ref.tile, ref.palette);
  ref.column = static_cast<uint8_t>(std::min(column, 31));
  map_cells.row[slot] = static_cast<int16_t>(row);
  return ref;
}

// Whole map tiles over frame columns [begin, end), at tile boundaries of the level: the cells
// looked up first, so that the drawing loop keeps to locals. The mask only where a
// behind-background sprite may read it.
void draw_map_tiles(const FrameSetup& frame, const Line& line, int32_t begin, int32_t end) {
  if (begin >= end) return;
  const int32_t row = line.ys >> 3;
  const int32_t first = (frame.view_x + begin) >> 3;
  const int32_t count = (end - begin) >> 3;
  const int32_t slot = first - map_cells.first_column;
  for (int32_t i = 0; i < count; ++i) {
    if (map_cells.row[slot + i] != row) map_cell(frame, first + i, row);
  }
  const TileRef* cells = &map_cells.cell[slot];
  const uint8_t* patterns = line.patterns;
  const TileOverrides* replacements = line.replacements;
  const int32_t fine_row = line.ys & 7;
  const bool mask = line.mask_begin < end && line.mask_end > begin;
  uint32_t* out = line.pixels + begin;
  uint8_t* out_mask = line.mask + begin;
  for (int32_t i = 0; i < count; ++i, out += 8, out_mask += 8) {
    const uint8_t* pattern = tile_pattern(patterns, replacements, cells[i].tile) + fine_row;
    const uint32_t* quads = quad_colours[cells[i].palette][0].data();
    if (mask) {
      put_tile_row<true>(quads, pattern[0], pattern[8], out, out_mask);
    } else {
      put_tile_row<false>(quads, pattern[0], pattern[8], out, nullptr);
    }
  }
}

// Frame columns [begin, end) from the level map.
void draw_map(const FrameSetup& frame, const Line& line, int32_t begin, int32_t end) {
  begin = std::max(begin, 0);
  end = std::min(end, frame.width);
  if (!frame.overlay.on && end - begin >= 16) {
    const int32_t row = line.ys >> 3;
    const int32_t fine_row = line.ys & 7;
    auto row_at = [&](int32_t f) {
      const TileRef& ref = map_cell(frame, (frame.view_x + f) >> 3, row);
      const uint8_t* pattern = tile_pattern(line.patterns, line.replacements, ref.tile);
      return TileRowPixels(pattern, fine_row, ref.palette);
    };
    const int32_t head = (8 - ((frame.view_x + begin) & 7)) & 7;
    const int32_t tail = (frame.view_x + end) & 7;
    draw_cut_tiles(line, begin, end, head, tail, row_at);
    draw_map_tiles(frame, line, begin + head, end - tail);
    return;
  }
  const TileWriter writer(frame, line);
  for (int32_t f = begin; f < end;) {
    const int32_t lx = frame.view_x + f;
    const int32_t fine = lx & 7;
    const int32_t count = std::min(8 - fine, end - f);
    writer.write(map_cell(frame, lx >> 3, line.ys >> 3), f, fine, count);
    f += count;
  }
}

void draw_door_marks(const FrameSetup& frame, const Line& line) {
  int32_t begin = 0;
  int32_t end = frame.width;
  if (!line.map_line) {
    begin = line.offset + (line.clip_left ? 8 : 0);
    end = line.offset + kPictureWidth;
  }
  // Level x = f + shift; the door columns cover level x 0-4095.
  const int32_t shift = frame.machine->map_view.scroll_pixels - line.offset;
  begin = std::max({begin, 0, -shift});
  end = std::min({end, frame.width, kDoorColumns * 16 - shift});
  const int32_t metatile_row = line.ys >> 4;
  const int32_t fine_row = line.ys & 15;
  for (int32_t f = begin; f < end;) {
    const int32_t lx = f + shift;
    const int32_t count = std::min(16 - (lx & 15), end - f);
    const uint16_t doors = door_columns[lx >> 4];
    const char* row = nullptr;
    if ((doors >> metatile_row) & 1) {
      row = kDoorPicture[fine_row];
    } else if (metatile_row >= 1 && ((doors >> (metatile_row - 1)) & 1)) {
      row = kDoorPicture[16 + fine_row];
    }
    for (int32_t i = 0; row && i < count; ++i) {
      const char mark = row[(lx + i) & 15];
      const bool drawn = mark != '.';
      line.pixels[f + i] = drawn ? frame.door_colours[mark - 'a'] : frame.backdrop;
      line.mask[f + i] = drawn;
    }
    f += count;
  }
}

// What a line's background draws beside the picture or over it: the side columns, which may
// copy the picture's, and the door marks.
void draw_beside_picture(const FrameSetup& frame, const Line& line) {
  if (line.map_line) {
    draw_map(frame, line, 0, line.offset + (line.clip_left ? 8 : 0));
    draw_map(frame, line, line.offset + kPictureWidth, frame.width);
  } else {
    draw_edges(frame, line);
  }
  if (line.door_line) draw_door_marks(frame, line);
}

// Lines [y, y + count), at most eight, that lie in one tile row and on one side of the split:
// they differ only in their fine row and their buffers, so each tile is looked up once for all
// of them.
void draw_background_lines(const FrameSetup& frame, int32_t y, int32_t count) {
  std::array<Line, 8>& lines = block_lines;
  lines[0] = setup_line(frame, y);
  for (int32_t i = 1; i < count; ++i) {
    Line& line = lines[i];
    line = lines[0];
    line.ys += i;
    line.mask_begin = mask_spans[y + i].begin;
    line.mask_end = mask_spans[y + i].end;
    line.pixels += i * frame.width;
    line.mask += i * frame.width;
  }
  const std::span<const Line> block(lines.data(), static_cast<size_t>(count));
  const Line& first_line = lines[0];
  if (!(first_line.state->ppumask & kBackgroundOn)) {
    for (const Line& line : block) fill_backdrop(frame, line, 0, frame.width);
    return;
  }
  // Picture columns that land in the frame: the picture may slide partly out at the level's ends.
  const int32_t first = std::max(0, -first_line.offset);
  const int32_t last = std::min(kPictureWidth, frame.width - first_line.offset);
  int32_t nametable_first = first;
  if (first_line.clip_left && (first_line.map_line || frame.margin == 0)) {
    // The left-edge clip shows the level map beside a side map, the backdrop without side
    // columns, and is ignored otherwise.
    nametable_first = std::max(first, 8);
    if (!first_line.map_line) {
      for (const Line& line : block) fill_backdrop(frame, line, line.offset + first, line.offset + std::min(8, last));
    }
  }
  if (nametable_first < last) draw_nametable(frame, block, nametable_first, last);
  for (const Line& line : block) draw_beside_picture(frame, line);
}

void draw_background(const FrameSetup& frame) {
  map_cells.first_column = frame.view_x >> 3;
  map_cells.row.fill(-1);
  for (int32_t y = 0; y < kFrameHeight;) {
    // Up to the end of the tile row the line scrolls to, and not across the split. The scrolled
    // rows wrap at a tile row's end, and the status bar starts at one, so nothing else changes.
    static_assert(kFrameHeight % 8 == 0 && kPlayfieldRows % 8 == 0);
    int32_t ys = y + frame.top.scroll_y;
    if (ys >= kFrameHeight) ys -= kFrameHeight;
    int32_t count = std::min(8 - (ys & 7), kFrameHeight - y);
    if (y < frame.split_line) count = std::min(count, frame.split_line - y);
    draw_background_lines(frame, y, count);
    y += count;
  }
}

// --- Sprites. ---

struct SpritePlacement {
  int32_t top = 0;  // first frame line
  int32_t x = 0;    // picture x
};

// Per byte, its bits in reverse order: a sprite row flipped sideways.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) table[byte] |= static_cast<uint8_t>(((byte >> bit) & 1) << (7 - bit));
  }
  return table;
}();

// Per byte, itself: a sprite row as it is.
constexpr std::array<uint8_t, 256> kSameBits = [] {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<uint8_t>(byte);
  return table;
}();

// Four colour words side by side, for the eight pixels of a sprite row in two halves.
using Lanes = uint32_t __attribute__((vector_size(16)));

// Per nibble of a pattern byte, four lanes all ones where its bit is set; bit 3 (the leftmost
// pixel) in lane 0.
constexpr std::array<std::array<uint32_t, 4>, 16> kNibbleLanes = [] {
  std::array<std::array<uint32_t, 4>, 16> table{};
  for (int nibble = 0; nibble < 16; ++nibble) {
    for (int lane = 0; lane < 4; ++lane) table[nibble][lane] = ((nibble >> (3 - lane)) & 1) ? 0xFFFFFFFFu : 0u;
  }
  return table;
}();

Lanes nibble_lanes(uint32_t nibble) {
  Lanes lanes;
  std::memcpy(&lanes, kNibbleLanes[nibble & 15].data(), sizeof lanes);
  return lanes;
}

// A sprite's colours for pattern values 1-3, each in all four lanes.
struct SpriteColours {
  Lanes one, two, three;
};

SpriteColours sprite_colours(const std::array<uint32_t, 4>& colours) {
  return {Lanes{} + colours[1], Lanes{} + colours[2], Lanes{} + colours[3]};
}

// A sprite row whose eight columns lie inside the frame: the pixels of the columns in `draw`
// (column bits) take the colour of their pattern value, the others stay. Lane masks instead of
// a branch per pixel, which the random shapes of sprite rows would mispredict.
void blend_sprite_row(const SpriteColours& colours, uint32_t plane0, uint32_t plane1, uint32_t draw,
                      uint32_t* pixels, uint32_t* layer) {
  for (int half = 0; half < 2; ++half) {
    const int shift = half == 0 ? 4 : 0;
    const Lanes bit0 = nibble_lanes(plane0 >> shift);
    const Lanes bit1 = nibble_lanes(plane1 >> shift);
    const Lanes drawn = nibble_lanes(draw >> shift);
    const Lanes colour = (colours.one & bit0 & ~bit1) | (colours.two & ~bit0 & bit1) | (colours.three & bit0 & bit1);
    Lanes old;
    std::memcpy(&old, pixels + 4 * half, sizeof old);
    const Lanes out = (colour & drawn) | (old & ~drawn);
    std::memcpy(pixels + 4 * half, &out, sizeof out);
    if (layer) {
      std::memcpy(&old, layer + 4 * half, sizeof old);
      const Lanes layered = ((colour | 0xFF000000u) & drawn) | (old & ~drawn);
      std::memcpy(layer + 4 * half, &layered, sizeof layered);
    }
  }
}

// Sprite columns c in [begin, end), clamped to 0-8, as bits 7 - c.
uint32_t column_bits(int32_t begin, int32_t end) {
  begin = std::clamp(begin, 0, 8);
  end = std::clamp(end, 0, 8);
  if (begin >= end) return 0;
  return (0xFFu >> begin) & (0xFFu << (8 - end));
}

// The background mask of the eight frame columns from frame_x on, as column bits (column c in
// bit 7 - c); columns outside the line count as not drawn. One load and a multiply where all
// eight lie inside: the multiply gathers byte c's low bit into bit 7 - c of the top byte.
uint32_t background_bits(const uint8_t* mask, int32_t frame_x, int32_t width) {
  if (std::endian::native == std::endian::little && frame_x >= 0 && frame_x + 8 <= width) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, mask + frame_x, sizeof bytes);
    return static_cast<uint32_t>((bytes * 0x8040201008040201u) >> 56);
  }
  uint32_t bits = 0;
  for (int32_t c = 0; c < 8; ++c) {
    const int32_t fx = frame_x + c;
    if (fx >= 0 && fx < width && mask[fx]) bits |= 0x80u >> c;
  }
  return bits;
}

// Where sprite w is drawn, or false when it is not. A sprite the game hid because it lies
// beyond its screen is drawn in the side columns from its view.
bool place_sprite(const FrameSetup& frame, int sprite, SpritePlacement& placement) {
  const Machine& machine = *frame.machine;
  const uint8_t* oam = &machine.oam[4 * sprite];
  if (oam[0] < kHiddenSpriteY) {
    placement = {oam[0] + 1, oam[3]};
    return true;
  }
  const SpriteView& view = machine.sprite_views[sprite];
  if (frame.margin == 0 || !view.offscreen || view.y >= kHiddenSpriteY) return false;
  placement = {view.y + 1, oam[3] + 256 * view.x_page};
  return true;
}

// Marks where behind-background sprites may lie, before the background is drawn.
void find_mask_spans(const FrameSetup& frame) {
  mask_spans.fill(MaskSpan{});
  for (int sprite = 0; sprite < kSprites; ++sprite) {
    SpritePlacement placement;
    if (!(frame.machine->oam[4 * sprite + 2] & kBehindBackground) || !place_sprite(frame, sprite, placement)) continue;
    for (int32_t y = placement.top; y < placement.top + 8 && y < kFrameHeight; ++y) {
      const int32_t frame_x = placement.x + (y < frame.split_line ? frame.screen_x : frame.margin);
      const int32_t begin = std::clamp(frame_x, 0, frame.width);
      const int32_t end = std::clamp(frame_x + 8, 0, frame.width);
      if (begin >= end) continue;
      MaskSpan& span = mask_spans[y];
      if (span.begin >= span.end) {
        span = {static_cast<int16_t>(begin), static_cast<int16_t>(end)};
      } else {
        span = {static_cast<int16_t>(std::min<int32_t>(span.begin, begin)),
                static_cast<int16_t>(std::max<int32_t>(span.end, end))};
      }
    }
  }
}

void draw_sprite(const FrameSetup& frame, int sprite) {
  const Machine& machine = *frame.machine;
  SpritePlacement placement;
  if (!place_sprite(frame, sprite, placement)) return;
  const uint8_t tile = machine.oam[4 * sprite + 1];
  const uint8_t attributes = machine.oam[4 * sprite + 2];
  const uint8_t group = sprite_group_for(machine, sprite);
  if (group != kNoSpriteGroup) {
    add_to_sprite_group(group, placement.x, placement.top, attributes);
    return;
  }

  const SpriteLook look = sprite_look(machine, sprite);
  const uint8_t palette = attributes & 3;
  std::array<uint32_t, 4> colours{};
  for (uint8_t value = 1; value < 4; ++value) {
    colours[value] = look.own ? sprite_look_colour(machine, sprite, palette, value)
                              : machine.colours[machine.palette_ram[16 + 4 * palette + value] & 0x3F];
  }
  const SpriteColours lanes = sprite_colours(colours);
  // A sideways flip reverses each pattern byte; a table either way keeps the rows free of branches.
  const uint8_t* order = (attributes & kFlipHorizontal) ? kReversedBits.data() : kSameBits.data();
  const uint32_t behind = (attributes & kBehindBackground) ? 0xFFu : 0u;
  const int32_t width = frame.width;
  // The sprite's columns as bits (column c in bit 7 - c, as in a pattern byte): those inside the
  // frame on playfield and on status-bar lines, and those the left-edge clip would hide.
  const int32_t playfield_x = placement.x + frame.screen_x;
  const int32_t status_x = placement.x + frame.margin;
  const uint32_t playfield_columns = column_bits(-playfield_x, width - playfield_x);
  const uint32_t status_columns = column_bits(-status_x, width - status_x);
  const uint32_t clipped_columns = column_bits(-placement.x, 8 - placement.x);

  for (int32_t r = 0; r < 8 && placement.top + r < kFrameHeight; ++r) {
    const int32_t y = placement.top + r;
    const bool playfield = y < frame.split_line;
    const LineState& state = playfield ? frame.top : frame.current;
    if (!(state.ppumask & kSpritesOn)) continue;
    const int32_t bank = look.own ? look.bank : ((state.ppuctrl & kSpriteTable) ? state.bank1 : state.bank0);
    const uint8_t* pattern = frame.chr + (bank % kPatternBanks) * kPatternBankBytes + 16 * tile;
    const int32_t fine_row = (attributes & kFlipVertical) ? 7 - r : r;
    const uint32_t plane0 = order[pattern[fine_row]];
    const uint32_t plane1 = order[pattern[fine_row + 8]];
    uint32_t columns = (plane0 | plane1) & (playfield ? playfield_columns : status_columns);
    // With side columns the left-edge clip keeps only sprite 0 hidden: the game's split marker.
    const bool clip_left = !(state.ppumask & kSpritesLeft) && (frame.margin == 0 || sprite == 0);
    if (clip_left) columns &= ~clipped_columns;
    if (columns == 0) continue;
    const int32_t frame_x = playfield ? playfield_x : status_x;
    columns &= ~(background_bits(&background_mask[y * width], frame_x, width) & behind);
    uint32_t* pixels = &frame.machine->frame_buffer[y * width];
    uint32_t* layer = frame.sprite_layer ? frame.sprite_layer + y * width : nullptr;
    if (frame_x >= 0 && frame_x + 8 <= width) {
      blend_sprite_row(lanes, plane0, plane1, columns, pixels + frame_x, layer ? layer + frame_x : nullptr);
      continue;
    }
    for (; columns != 0; columns &= columns - 1) {
      const int bit = std::countr_zero(columns);
      const int32_t fx = frame_x + 7 - bit;
      const uint32_t colour = colours[((plane0 >> bit) & 1) | ((plane1 >> bit) & 1) << 1];
      pixels[fx] = colour;
      if (layer) layer[fx] = colour | 0xFF000000u;
    }
  }
}

void draw_sprites(const FrameSetup& frame) {
  begin_sprite_groups();
  // Sprite 0 last, so that a lower-numbered sprite stands in front.
  for (int sprite = kSprites - 1; sprite >= 0; --sprite) draw_sprite(frame, sprite);
}

// --- Side-column dimming. ---

uint32_t dimmed(uint32_t colour) {
  // Per colour byte c: 2 x floor(c / 4) + floor(c / 8), about 5/8 of it; no byte carries over.
  return (colour & 0xFF000000u) + (((colour >> 2) & 0x003F3F3Fu) << 1) + ((colour >> 3) & 0x001F1F1Fu);
}

void dim_row(uint32_t* pixels, int32_t begin, int32_t end) {
  for (int32_t f = begin; f < end; ++f) pixels[f] = dimmed(pixels[f]);
}

// The sprite layer keeps 0 where no sprite was drawn.
void dim_sprite_row(uint32_t* pixels, int32_t begin, int32_t end) {
  for (int32_t f = begin; f < end; ++f) {
    if (pixels[f] != 0) pixels[f] = dimmed(pixels[f]);
  }
}

void dim_side_columns(const FrameSetup& frame) {
  const Machine& machine = *frame.machine;
  bool dim = false;
  if (frame.side_map) {
    // Outside boss rooms the map beside the picture is shown darker than the picture itself.
    dim = (machine.map_view.boss_view & 0xFF) != 1 && machine.widescreen_on;
  } else {
    dim = frame.screen_id == kTitleScreen && frame.margin > 0 && machine.widescreen_on;
  }
  if (!dim) return;
  const int32_t left_end = std::clamp(frame.screen_x, 0, frame.width);
  const int32_t right_begin = std::clamp(frame.screen_x + kPictureWidth, 0, frame.width);
  const int32_t lines = std::min(frame.split_line, kFrameHeight);
  Frame3D* record = frame.machine->frame3d;
  for (int32_t y = 0; y < lines; ++y) {
    const int32_t row = y * frame.width;
    uint32_t* pixels = &frame.machine->frame_buffer[row];
    dim_row(pixels, 0, left_end);
    dim_row(pixels, right_begin, frame.width);
    if (!record) continue;
    dim_row(&record->image[row], 0, left_end);
    dim_row(&record->image[row], right_begin, frame.width);
    dim_sprite_row(&record->sprite_image[row], 0, left_end);
    dim_sprite_row(&record->sprite_image[row], right_begin, frame.width);
  }
}

// The background as it stands before the sprites, and an empty sprite layer for them.
void begin_3d_layers(const FrameSetup& frame) {
  Frame3D* record = frame.machine->frame3d;
  if (!record) return;
  const size_t words = static_cast<size_t>(frame.width) * kFrameHeight;
  std::copy_n(frame.machine->frame_buffer.begin(), words, record->image.begin());
  std::fill_n(record->sprite_image.begin(), words, 0u);
}

}  // namespace

void render_frame(Machine& machine) {
  const FrameSetup frame = setup_frame(machine);
  find_mask_spans(frame);
  draw_background(frame);
  begin_3d_layers(frame);
  draw_sprites(frame);
  GroupPictureTarget target;
  target.frame = machine.frame_buffer.data();
  target.sprite_layer = frame.sprite_layer;
  target.width = frame.width;
  target.margin = frame.margin;
  target.screen_x = frame.screen_x;
  target.split_line = frame.split_line;
  target.top_ppumask = frame.top.ppumask;
  target.current_ppumask = frame.current.ppumask;
  draw_group_pictures(machine, target);
  dim_side_columns(frame);
  if (machine.frame3d) {
    fill_3d_grid(machine, {frame.view_x, frame.screen_x, frame.side_map, frame.split_line});
  }
}
