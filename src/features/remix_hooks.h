#pragma once
// The Remix at run time. After the build, bosses and enemies stand in rounds that are not their
// own, and the game picks every per-round table through RoundNumber ($0097). These hooks switch
// RoundNumber to an object's home round while the object is created, run and drawn, put the real
// round back afterwards, and group the sprites each object draws so that the renderer can draw
// them with their own round's tiles and colours. They keep their state in Machine.remix and act
// only while RemixState.active is set, except where a comment says otherwise.
//
// Object slots 0-11 (slot 0 the player) come in X or Y; the hooks read Machine.x or Machine.y.
// No hook touches a 6502 flag.

#include <cstdint>

struct Machine;

// --- Objects being run (the fixed bank's object loop). ---

// Before object slot X is run: RoundNumber becomes the round the slot's object comes from,
// the real round kept until remix_restore_boss. Out of play it forgets every slot's round.
void remix_enter_boss_door(Machine& machine);
// After the objects are run: the real RoundNumber back, if a hook replaced it.
void remix_restore_boss(Machine& machine);
// An object is created in slot Y: records the round it belongs to.
void remix_door_state(Machine& machine);

// --- Objects being drawn. ---

// Filter: A is the round whose graphics the object in slot Y is drawn with; returns the round
// it really comes from. Opens slot Y's sprite group (Machine.active_tag) even without the Remix,
// so that remix_clear_room always has a group to close.
uint8_t remix_pick_boss(Machine& machine, uint8_t a);
// After the object is drawn: sprites drawn from now on belong to no group and no round.
void remix_clear_room(Machine& machine);

// --- Rooms. ---

// Filter: A is the round whose room data the game is about to read; in a boss room that belongs
// to another round, returns that round.
uint8_t remix_door_boss(Machine& machine, uint8_t a);
// Reads only. round = the player's round (the real one while a hook has replaced it). True when
// the player stands in another round's boss room, whose round goes to room_round; otherwise
// room_round = -1. Without the Remix neither is written; for a round above 7 only round is.
bool remix_room_bosses(Machine& machine, int& round, int& room_round);

// --- The Totem Pole's attack (prototype, when enabled). ---

// Branch, as a Totem Pole object is run; the game calls it again once the routine it starts has
// returned. First call, in the attack state: keeps A, X, Y and the object's Y position, sets the
// registers for the game's object-creation routine so that an attack object appears below the
// totem's visible top, and answers true (the game then calls that routine). Second call: puts
// everything back and answers false.
bool remix_save_position(Machine& machine);
