#pragma once
// Keeping the heap small over a long run. glibc gives every thread that allocates an arena of
// its own (up to eight per core) and keeps what was freed inside it, and it raises its mmap
// threshold each time a large block is freed, so large buffers (the players' packets and
// frames) end up in the arenas too. A program with a few dozen threads (three players, the
// synthesizer, the workers, the receive thread) then settles at ten or more megabytes per
// arena, most of it free. Two arenas are enough for threads that mostly wait; blocks of 256 KiB
// and more go straight back to the system when freed; a periodic trim returns the free pages
// a burst leaves behind.

namespace heap {

// Caps the malloc arenas at two and fixes the mmap threshold at 256 KiB. Call it before the
// program's threads start: threads that already own an arena keep it. MALLOC_ARENA_MAX or
// MALLOC_MMAP_THRESHOLD_ in the environment are left to rule.
void limit();

// Returns the free pages inside every arena to the system; a few milliseconds at most.
void trim();

}  // namespace heap
