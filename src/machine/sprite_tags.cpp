#include "machine/sprite_tags.h"

#include "machine/machine.h"

// Each DMA opens a new snapshot period; a sprite tag counts for the period its stamp names.
void snapshot_sprites(Machine& machine) { machine.oam_snapshot_count += 1; }
