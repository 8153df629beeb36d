#include "language/bubble_hooks.h"

#include "machine/machine.h"

void bubble_start_hook(Machine& machine) {
  machine.bubble_id = machine.a;
  machine.bubble_page = 0;
}
