#pragma once
// Reading the command line into main's state. Parsing only fills values: it prints nothing and
// ends nothing, so main decides what a refusal means.
//
// A first argument that does not begin with "-" names the US release ROM. After it, options are
// matched exactly; the value of an option is the next argument, whatever it looks like. Unknown
// words are skipped; an option whose value would be past the end is refused, with its usage
// line or "OPTION needs its value", since dropping it would change what the run does; a
// repeated single-value option keeps its last value, and the lists (--reset, --poke, --press,
// --enter-boss-door, --trainers) add up.

#include <string>

#include "shell/program_state.h"

// Fills state.options, state.one_shot, state.script and state.camera. On a bad value it gives
// false with that option's usage line (ending in "\n") in usage; --language is only stored here
// and checked after the ROM lookup.
bool parse_command_line(int argc, char** argv, ProgramState& state, std::string& usage);
