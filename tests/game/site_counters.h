/*
 * Swaps each hook in a site table for a wrapper that counts the call and then passes its arguments
 * on to the saved hook. A hook receives no site number, so the number is a template argument, and
 * counters holds four ready functions for each record.
 */
#pragma once
// Hook sites wrapped by counters that then call the site's own hook, so a game runs as usual
// and a test can see which sites it passed.

#include <array>
#include <utility>
#include <vector>

#include "game/translator.h"

struct SiteRecord {
  HookSite original;
  int calls = 0;
};
constexpr int kMaxSites = 40;
inline std::array<SiteRecord, kMaxSites> site_records;

template <int N>
void count_before(Machine& machine) {
  ++site_records[N].calls;
  site_records[N].original.before(machine);
}
template <int N>
uint8_t count_filter(Machine& machine, uint8_t a) {
  ++site_records[N].calls;
  return site_records[N].original.filter(machine, a);
}
template <int N>
bool count_branch(Machine& machine) {
  ++site_records[N].calls;
  return site_records[N].original.branch(machine);
}
template <int N>
uint16_t count_frame(Machine& machine, uint16_t resume_pc) {
  ++site_records[N].calls;
  return site_records[N].original.frame(machine, resume_pc);
}

struct Counters {
  BeforeHook before;
  FilterHook filter;
  BranchHook branch;
  FrameHook frame;
};
template <size_t... N>
constexpr std::array<Counters, sizeof...(N)> make_counters(std::index_sequence<N...>) {
  return {Counters{count_before<N>, count_filter<N>, count_branch<N>, count_frame<N>}...};
}
constexpr auto counters = make_counters(std::make_index_sequence<kMaxSites>());

inline void wrap(std::vector<HookSite>& sites, int& next) {
  for (HookSite& site : sites) {
    // Saved before the lines below replace the hooks; a later copy would have the wrapper call
    // itself without end. next runs on across calls, so tables wrapped with one counter get
    // separate records, and it must stay below kMaxSites.
    site_records[next] = {site, 0};
    if (site.before) site.before = counters[next].before;
    if (site.filter) site.filter = counters[next].filter;
    if (site.branch) site.branch = counters[next].branch;
    if (site.frame) site.frame = counters[next].frame;
    ++next;
  }
}
