// Groups of Remix-tagged sprites and the built-in pictures drawn in their place.

#include <algorithm>
#include <array>
#include <limits>

#include "machine/arena_overlay.h"
#include "machine/machine.h"

namespace {

constexpr int kGroups = 16;
constexpr int32_t kFar = 1 << 20;  // beyond any picture x or frame line
constexpr uint8_t kSmallPicture = 1;
constexpr uint8_t kTallPicture = 2;
constexpr uint8_t kFlipHorizontal = 0x40;
constexpr uint8_t kSpritesOn = 0x10;
constexpr int32_t kPictureColumns = 16;
constexpr int32_t kSmallRows = 16;
constexpr int32_t kTallRows = 96;
constexpr int32_t kSegmentRows = 16;

struct GroupBox {
  int32_t x0 = kFar;
  int32_t y0 = kFar;
  int32_t x1 = -kFar;
  int32_t y1 = -kFar;
  int32_t flipped = 0;
  int32_t total = 0;
};

// Module work buffer, cleared at every sprite pass.
std::array<GroupBox, kGroups> groups;

using PictureRow = std::array<char, kPictureColumns>;

// Every row is 16 characters long: a short row would read past its text.
constexpr bool rows_are_whole(const char* const* rows, int count) {
  for (int r = 0; r < count; ++r) {
    for (int i = 0; i < kPictureColumns; ++i) {
      if (rows[r][i] == '\0') return false;
    }
    if (rows[r][kPictureColumns] != '\0') return false;
  }
  return true;
}

constexpr PictureRow picture_row(const char* text) {
  PictureRow row{};
  for (int i = 0; i < kPictureColumns; ++i) row[i] = text[i];
  return row;
}

// Colour numbers of the letters a, b, c...; the pictures are drawn without the fade.
constexpr std::array<uint8_t, 3> kSmallColours = {0x27, 0x28, 0x17};
constexpr std::array<uint8_t, 9> kTallColours = {0x27, 0x36, 0x16, 0x17, 0x1A, 0x29, 0x26, 0x19, 0x28};

constexpr const char* kSmallText[kSmallRows] = {
    "abababbbbbbcbcbc", "abababbbbbbcbcbc", "abababbbbbbcbcbc", "abababbbbbbcbcbc",
    "................", "................", "a..............c", "ab.....b......bc",
    "aba...bb.b...cbc", "abababbb.bbcbcbc", "abababbb.bbcbcbc", "abababb..bbcbcbc",
    "abababb..bbcbcbc", "abababbbbbbcbcbc", "aba..........cbc", "abababbbbbbcbcbc",
};

// The tall picture is a totem of five carved faces on a base. A face is drawn in a primary
// colour P, a second colour S and a third X (eyes and teeth), which each face picks below.
constexpr const char* kFaceText[kSegmentRows] = {
    ".PSSPPPPPPSPSSP.", ".PPPPPPPPPPPPPP.", "PPSSSPPPPPPSSSPP", "PSXXXSPPPPSXXXSP",
    "PSX.XSPPPPSX.XSP", "PSXXXSPPPPSXXXSP", "PPSSSPPSSPPSSSPP", ".PPPPPPSSPPPPPP.",
    ".PPPPPSSSSPPPPP.", ".PPPPPPPPPPPPPP.", ".PSSSSSSSSSSSSP.", ".PSXSXSXSXSXSXP.",
    ".PSSSSSSSSSSSSP.", ".PPPPPPPPPPPPPP.", ".PSPSPSPSPSPSPP.", ".PSSPPPPPPSPSSP.",
};
constexpr const char* kBaseText[kSegmentRows] = {
    "..aabbbbbba.aa..", "..aabbbbbbaaaa..", "..abbbbbbbbbba..", "..abaaaaaaaaba..",
    "..abababababba..", "..abaaaaaaaaba..", "..abbbbbbbbbba..", "..aabbbbbbbbaa..",
    "..aaaaaaaaaaaa..", "..abbbaaaabbba..", "..abbbaaaabbba..", "..aaaaaaaaaaaa..",
    "..abababababaa..", "..aabbbbbbbbaa..", "..aaaaaaaaaaaa..", "..a.a.b.b.a.aa..",
};

static_assert(rows_are_whole(kSmallText, kSmallRows));
static_assert(rows_are_whole(kFaceText, kSegmentRows));
static_assert(rows_are_whole(kBaseText, kSegmentRows));

struct FaceLetters {
  char primary = 'a';
  char second = 'b';
  char third = 'b';
};
constexpr std::array<FaceLetters, 5> kFaces = {{{'a', 'b', 'b'}, {'c', 'd', 'd'}, {'e', 'f', 'g'}, {'d', 'a', 'a'}, {'h', 'f', 'i'}}};

constexpr std::array<PictureRow, kSmallRows> kSmallPictureRows = [] {
  std::array<PictureRow, kSmallRows> rows{};
  for (int i = 0; i < kSmallRows; ++i) rows[i] = picture_row(kSmallText[i]);
  return rows;
}();

constexpr std::array<PictureRow, kTallRows> kTallPictureRows = [] {
  std::array<PictureRow, kTallRows> rows{};
  for (size_t face = 0; face < kFaces.size(); ++face) {
    for (int i = 0; i < kSegmentRows; ++i) {
      PictureRow& row = rows[kSegmentRows * face + i];
      for (int j = 0; j < kPictureColumns; ++j) {
        const char mark = kFaceText[i][j];
        row[j] = mark == 'P' ? kFaces[face].primary : mark == 'S' ? kFaces[face].second : mark == 'X' ? kFaces[face].third : '.';
      }
    }
  }
  for (int i = 0; i < kSegmentRows; ++i) rows[kSegmentRows * kFaces.size() + i] = picture_row(kBaseText[i]);
  return rows;
}();

struct Picture {
  const PictureRow* rows = nullptr;
  int32_t height = 0;
  const uint8_t* colours = nullptr;  // colour number per letter
};

constexpr Picture kSmall{kSmallPictureRows.data(), kSmallRows, kSmallColours.data()};
constexpr Picture kTall{kTallPictureRows.data(), kTallRows, kTallColours.data()};

struct Placement {
  int32_t left = 0;  // picture x
  int32_t top = 0;   // frame line
  bool mirrored = false;
};

void draw_picture(const Machine& machine, const GroupPictureTarget& target, const Picture& picture,
                  const Placement& at) {
  for (int32_t i = 0; i < picture.height; ++i) {
    const int32_t y = at.top + i;
    if (y < 0 || y >= kFrameHeight) continue;
    const bool playfield = y < target.split_line;
    if (!((playfield ? target.top_ppumask : target.current_ppumask) & kSpritesOn)) continue;
    const int32_t offset = playfield ? target.screen_x : target.margin;
    const PictureRow& row = picture.rows[i];
    for (int32_t j = 0; j < kPictureColumns; ++j) {
      const char mark = row[at.mirrored ? kPictureColumns - 1 - j : j];
      if (mark == '.') continue;
      const int32_t x = at.left + j + offset;
      if (x < 0 || x >= target.width) continue;
      const uint32_t word = machine.colours[picture.colours[mark - 'a'] & 0x3F];
      const int32_t at_pixel = y * target.width + x;
      target.frame[at_pixel] = word;
      if (target.sprite_layer) target.sprite_layer[at_pixel] = word | 0xFF000000u;
    }
  }
}

Placement tall_placement(const GroupBox& box) {
  const int32_t cx = (box.x0 + box.x1) / 2;
  // A totem faces the way most of its sprites do.
  return {cx - 8, box.y1 - kTallRows, !(box.total < 2 * box.flipped)};
}

// The small picture faces the way its group last moved, kept between frames per group.
Placement small_placement(Machine& machine, int group, const GroupBox& box) {
  const int32_t cx = (box.x0 + box.x1) / 2;
  const int32_t cy = (box.y0 + box.y1) / 2;
  const int16_t centre = static_cast<int16_t>(
      std::clamp<int32_t>(cx, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
  int16_t& carried = machine.render_carry[group];
  if (carried != centre) {
    machine.render_carry_flag[group] = carried > centre ? 1 : 0;
    carried = centre;
  }
  return {cx - 8, cy - 8, machine.render_carry_flag[group] == 1};
}

}  // namespace

void begin_sprite_groups() { groups.fill(GroupBox{}); }

uint8_t sprite_group_for(const Machine& machine, int sprite) {
  if (sprite < 0 || sprite >= kSprites) return kNoSpriteGroup;
  const uint8_t group = machine.remix.sprite_room_view[sprite];
  return group < kGroups ? group : kNoSpriteGroup;
}

void add_to_sprite_group(uint8_t group, int32_t x, int32_t top, uint8_t attributes) {
  if (group >= kGroups) return;
  GroupBox& box = groups[group];
  box.x0 = std::min(box.x0, x);
  box.y0 = std::min(box.y0, top);
  box.x1 = std::max(box.x1, x + 8);
  box.y1 = std::max(box.y1, top + 8);
  box.total += 1;
  if (attributes & kFlipHorizontal) box.flipped += 1;
}

void draw_group_pictures(Machine& machine, const GroupPictureTarget& target) {
  if (!target.frame || target.width <= 0 || target.width > kMaxFrameWidth) return;
  // Small pictures go last, so that they stand in front of the tall ones.
  for (const uint8_t kind : {kTallPicture, kSmallPicture}) {
    for (int group = 0; group < kGroups; ++group) {
      const GroupBox& box = groups[group];
      if (box.total <= 0 || machine.remix.slot_style[group] != kind) continue;
      if (kind == kTallPicture) {
        draw_picture(machine, target, kTall, tall_placement(box));
      } else {
        draw_picture(machine, target, kSmall, small_placement(machine, group, box));
      }
    }
  }
}
