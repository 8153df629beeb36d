// Both versions' hook site tables against the game's code: each site's PC calls the hook that
// belongs there, in the shape it is called in, and no other site exists. Two hooks of one shape
// swapped between their sites would still pass every site, each running the other's work.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "audio/music_capture.h"
#include "features/gameplay_hooks.h"
#include "features/remix_hooks.h"
#include "features/run_tracking.h"
#include "game/prototype/prototype_program.h"
#include "game/translated_game.h"
#include "game/us/us_program.h"
#include "language/bubble_hooks.h"
#include "machine/run_loop.h"
#include "machine/sprite_tags.h"

namespace {

// The four hook pointers a site should hold, with the name to print for them. One is set and the
// other three stay null, since the hook() overloads below fill one field each.
struct Hook {
  const char* name = "";
  BeforeHook before = nullptr;  // before sites and the native store
  FilterHook filter = nullptr;
  BranchHook branch = nullptr;
  FrameHook frame = nullptr;

  // Compares all four pointers, so a site fails not only with the wrong hook but also with the
  // right one in the wrong field, or with a second hook beside it.
  bool is_the_sites(const HookSite& site) const {
    return site.before == before && site.filter == filter && site.branch == branch && site.frame == frame;
  }
};

// Overload resolution picks the field from the function's type: remix_pick_boss takes and returns
// A, so it fits FilterHook and lands in filter. A row therefore can't put a hook in a field of
// another shape.
Hook hook(const char* name, BeforeHook before) { return {name, before, nullptr, nullptr, nullptr}; }
Hook hook(const char* name, FilterHook filter) { return {name, nullptr, filter, nullptr, nullptr}; }
Hook hook(const char* name, BranchHook branch) { return {name, nullptr, nullptr, branch, nullptr}; }
Hook hook(const char* name, FrameHook frame) { return {name, nullptr, nullptr, nullptr, frame}; }

struct NamedSite {
  RoutineSlot slot;
  uint16_t pc;
  SiteKind kind;
  Hook hook;
  uint16_t branch_target = 0;  // branch sites: where a true answer goes on
  bool branch_calls = false;   // ... as a call that comes back to the site
};

using SiteTables = std::array<std::vector<HookSite>, kRoutineSlots>;  // by RoutineSlot

struct VersionSites {
  const char* name;
  // Called inside the test, not while kVersions is built, so static initialisation makes no hook
  // site tables.
  SiteTables (*tables)();
  std::vector<NamedSite> sites;
};

// The three lists must stand in RoutineSlot order, because the test indexes the array with a row's
// slot. Two lists in swapped places would make their rows look for their PCs in the wrong bank.
SiteTables us_tables() {
  UsHookSites sites = us_hook_sites();
  return {sites.fixed_bank, sites.bank4, sites.bank5};
}

SiteTables prototype_tables() {
  PrototypeHookSites sites = prototype_hook_sites();
  return {sites.fixed_bank, sites.bank4, sites.bank5};
}

constexpr RoutineSlot kFixed = kFixedRoutine;
constexpr RoutineSlot kBank4 = kBank4Routine;
constexpr RoutineSlot kBank5 = kBank5Routine;
// Short names for the kinds that many rows share. Yield and NativeStore stand once in each
// version, so those rows spell them out.
constexpr SiteKind kBefore = SiteKind::Before;
constexpr SiteKind kFilter = SiteKind::Filter;
constexpr SiteKind kBranch = SiteKind::Branch;

const VersionSites kVersions[] = {
    {"us",
     us_tables,
     {
         {kFixed, 0xC03F, kBefore, hook("sprite0_wait_hook", sprite0_wait_hook)},
         {kFixed, 0xC06D, SiteKind::Yield, hook("frame_hook", frame_hook)},
         {kFixed, 0xC105, kBefore, hook("remix_restore_boss", remix_restore_boss)},
         {kFixed, 0xC11D, kBefore, hook("remix_enter_boss_door", remix_enter_boss_door)},
         {kFixed, 0xC19F, kBefore, hook("remix_door_state", remix_door_state)},
         {kFixed, 0xC597, kBefore, hook("tag_sprite", tag_sprite)},
         {kFixed, 0xC6AA, kFilter, hook("remix_pick_boss", remix_pick_boss)},
         {kFixed, 0xC6C3, kBefore, hook("remix_clear_room", remix_clear_room)},
         {kFixed, 0xCDF4, kBefore, hook("midi_note_on_hook", midi_note_on_hook)},
         {kFixed, 0xCE5E, kBefore, hook("midi_channel_value_hook", midi_channel_value_hook)},
         {kFixed, 0xCED9, kBefore, hook("midi_channel_period_hook", midi_channel_period_hook)},
         {kFixed, 0xCF07, SiteKind::NativeStore, hook("ram_routine_0191", ram_routine_0191)},
         {kFixed, 0xD0C0, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD0C4, kBefore, hook("bubble_start_hook", bubble_start_hook)},
         {kFixed, 0xD12A, kBefore, hook("bubble_page_hook", bubble_page_hook)},
         {kFixed, 0xD4C1, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD4EA, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD968, kBefore, hook("mark_door_visited", mark_door_visited)},
         {kBank4, 0x8488, kBefore, hook("moon_jump_hook", moon_jump_hook)},
         {kBank4, 0x8498, kFilter, hook("scale_jump_velocity", scale_jump_velocity)},
         {kBank4, 0x879A, kBefore, hook("save_player_health", save_player_health)},
         {kBank4, 0x87A9, kBefore, hook("apply_player_damage", apply_player_damage)},
         {kBank4, 0x9425, kBefore, hook("run_timer_start", run_timer_start)},
         {kBank4, 0x9489, kBefore, hook("result_screen_hook", result_screen_hook)},
         {kBank4, 0x949A, kBefore, hook("result_screen_registers", result_screen_registers)},
         {kBank4, 0x949D, kBranch, hook("hide_sprites_for_result_screen", hide_sprites_for_result_screen), 0xC016,
          true},
         {kBank4, 0x94C7, kFilter, hook("full_life_hook", full_life_hook)},
         {kBank4, 0x9533, kFilter, hook("full_life_hook", full_life_hook)},
         {kBank4, 0x9584, kBefore, hook("round_start_hook", round_start_hook)},
         {kBank4, 0xAEB9, kBranch, hook("check_run_finished", check_run_finished), 0x934A, false},
         {kBank5, 0x80B2, kFilter, hook("scale_by_difficulty", scale_by_difficulty)},
         {kBank5, 0x8500, kBefore, hook("nasty_random_change", nasty_random_change)},
         {kBank5, 0x8AAD, kFilter, hook("scale_by_difficulty_2", scale_by_difficulty_2)},
         {kBank5, 0x8C16, kBefore, hook("run_timer_split", run_timer_split)},
         {kBank5, 0x8C80, kBefore, hook("finish_run", finish_run)},
         {kBank5, 0xB062, kBefore, hook("difficulty_random_change", difficulty_random_change)},
     }},
    {"prototype",
     prototype_tables,
     {
         {kFixed, 0xC03F, kBefore, hook("sprite0_wait_hook", sprite0_wait_hook)},
         {kFixed, 0xC069, SiteKind::Yield, hook("frame_hook", frame_hook)},
         {kFixed, 0xC0FC, kBefore, hook("remix_restore_boss", remix_restore_boss)},
         {kFixed, 0xC114, kBefore, hook("remix_enter_boss_door", remix_enter_boss_door)},
         {kFixed, 0xC196, kBefore, hook("remix_door_state", remix_door_state)},
         {kFixed, 0xC58E, kBefore, hook("tag_sprite", tag_sprite)},
         {kFixed, 0xC6A1, kFilter, hook("remix_pick_boss", remix_pick_boss)},
         {kFixed, 0xC6BA, kBefore, hook("remix_clear_room", remix_clear_room)},
         {kFixed, 0xCDC5, kBefore, hook("midi_note_on_hook", midi_note_on_hook)},
         {kFixed, 0xCE2F, kBefore, hook("midi_channel_value_hook", midi_channel_value_hook)},
         {kFixed, 0xCEAA, kBefore, hook("midi_channel_period_hook", midi_channel_period_hook)},
         {kFixed, 0xCED8, SiteKind::NativeStore, hook("ram_routine_0191", ram_routine_0191)},
         {kFixed, 0xD091, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD44F, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD473, kFilter, hook("remix_door_boss", remix_door_boss)},
         {kFixed, 0xD095, kBefore, hook("bubble_start_hook", bubble_start_hook)},
         {kFixed, 0xD0FB, kBefore, hook("bubble_page_hook", bubble_page_hook)},
         {kFixed, 0xD853, kBefore, hook("mark_door_visited", mark_door_visited)},
         {kBank4, 0x81FC, kBefore, hook("run_timer_start", run_timer_start)},
         {kBank4, 0x825A, kBefore, hook("result_screen_hook", result_screen_hook)},
         {kBank4, 0x826B, kBefore, hook("result_screen_registers", result_screen_registers)},
         {kBank4, 0x826E, kBranch, hook("hide_sprites_for_result_screen", hide_sprites_for_result_screen), 0xC016,
          true},
         {kBank4, 0x8298, kFilter, hook("full_life_hook", full_life_hook)},
         {kBank4, 0x8304, kFilter, hook("full_life_hook", full_life_hook)},
         {kBank4, 0x8355, kBefore, hook("round_start_hook", round_start_hook)},
         {kBank4, 0x9C8C, kBranch, hook("check_run_finished", check_run_finished), 0x8121, false},
         {kBank5, 0x846E, kBefore, hook("moon_jump_hook", moon_jump_hook)},
         {kBank5, 0x847E, kFilter, hook("scale_jump_velocity", scale_jump_velocity)},
         {kBank5, 0x877D, kBefore, hook("save_player_health", save_player_health)},
         {kBank5, 0x878E, kBefore, hook("apply_player_damage", apply_player_damage)},
         {kBank5, 0x90FA, kFilter, hook("scale_by_difficulty", scale_by_difficulty)},
         {kBank5, 0x954F, kBefore, hook("nasty_random_change", nasty_random_change)},
         {kBank5, 0x9AA8, kFilter, hook("scale_by_difficulty_2", scale_by_difficulty_2)},
         {kBank5, 0x9C0C, kBefore, hook("run_timer_split", run_timer_split)},
         {kBank5, 0x9C70, kBefore, hook("finish_run", finish_run)},
         {kBank5, 0xA49F, kBranch, hook("remix_save_position", remix_save_position), 0x9D42, true},
         {kBank5, 0xBC0A, kBefore, hook("difficulty_random_change", difficulty_random_change)},
     }},
};

// GoogleTest finds this by argument lookup when it prints the test parameter; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const VersionSites& version, std::ostream* out) { *out << version.name; }

// The name of the hook a site calls, as far as the table knows it.
std::string hook_name(const VersionSites& version, const HookSite& site) {
  // The first row with the same pointers gives the name. A hook that stands at several PCs, as
  // remix_door_boss does, has the same name in each of its rows, so it doesn't matter which one
  // matches.
  for (const NamedSite& named : version.sites) {
    if (named.hook.is_the_sites(site)) return named.hook.name;
  }
  // Reached when the site's four pointers match no row of this version, for instance a hook that
  // only the other version's rows name.
  return "a hook no site names";
}

class SiteTable : public testing::TestWithParam<VersionSites> {};

TEST_P(SiteTable, EachSiteCallsTheHookThatBelongsThere) {
  const VersionSites& version = GetParam();
  // Held for the whole test, since found points into these vectors.
  const SiteTables tables = version.tables();
  // Rows seen per slot, compared with the table sizes at the end to catch sites that no row names.
  size_t named_in_slot[kRoutineSlots] = {};
  for (const NamedSite& named : version.sites) {
    ++named_in_slot[named.slot];
    // The search goes by PC within the row's slot alone, so a site listed in the wrong bank counts
    // as missing. Should two sites share a PC, the later one is found and the count at the end
    // comes out one too high.
    const HookSite* found = nullptr;
    for (const HookSite& site : tables[named.slot]) {
      if (site.pc == named.pc) found = &site;
    }
    char where[32];
    std::snprintf(where, sizeof where, "$%04X (slot %d)", named.pc, static_cast<int>(named.slot));
    // An ASSERT, because the checks below dereference found. It ends this version's test at the
    // first missing site.
    ASSERT_NE(found, nullptr) << where << " has no site";
    // The pointers alone can't tell these kinds apart: a native store and a before site both fill
    // the before field, as ram_routine_0191 and tag_sprite do.
    EXPECT_EQ(found->kind, named.kind) << where;
    EXPECT_TRUE(named.hook.is_the_sites(*found))
        << where << " calls " << hook_name(version, *found) << " where " << named.hook.name << " belongs";
    // Only branch rows give a target. hide_sprites_for_result_screen goes to $C016 as a call that
    // returns to the site, while check_run_finished goes on at its target for good, so the address
    // alone would not be enough.
    if (named.kind == kBranch) {
      EXPECT_EQ(found->branch_target, named.branch_target) << where;
      EXPECT_EQ(found->branch_calls, named.branch_calls) << where;
    }
  }
  for (size_t slot = 0; slot < kRoutineSlots; ++slot) {
    // By now each row has found its site, and no two rows of a slot share a PC, so equal counts
    // mean that the table has no site beyond the rows. One extra site makes the size larger than
    // the count and fails here.
    EXPECT_EQ(tables[slot].size(), named_in_slot[slot]) << "slot " << slot << " has sites no table row names";
  }
}

// The version's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores, and the two must differ.
INSTANTIATE_TEST_SUITE_P(BothVersions, SiteTable, testing::ValuesIn(kVersions),
                         [](const testing::TestParamInfo<VersionSites>& info) { return std::string(info.param.name); });

}  // namespace
