#pragma once
// Speech-bubble hooks the translated game calls while it opens a bubble.

struct Machine;

// The game is about to show bubble A: its pages are counted from 0 again.
// Changes no register and no game RAM.
void bubble_start_hook(Machine& machine);
