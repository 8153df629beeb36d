#pragma once
// Speech-bubble hooks the translated game calls while it opens a bubble.

struct Machine;

// The game is about to show bubble A: its pages are counted from 0 again.
// Changes no register and no game RAM.
void bubble_start_hook(Machine& machine);

// The game begins drawing the next page of the current bubble. With the language patch on, the
// page is counted and the renderer's bubble tiles are switched off, so the game's own page shows.
// Changes no register.
void bubble_page_hook(Machine& machine);
