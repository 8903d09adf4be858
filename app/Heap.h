#pragma once
// Keeping the heap small over a long run. glibc gives every thread that allocates an arena of
// its own (up to eight per core) and keeps what was freed inside it, so a program with a few
// dozen threads (three players, the synthesizer, the workers, the receive thread) settles at
// ten or more megabytes per arena, most of it free. Two arenas are enough for threads that
// mostly wait; a periodic trim hands the free pages of a burst back to the system.

namespace heap {

// Caps the malloc arenas at two. Call it before the program's threads start: threads that
// already own an arena keep it. A MALLOC_ARENA_MAX in the environment is left to rule.
void limit_arenas();

// Returns the free pages inside every arena to the system; a few milliseconds at most.
void trim();

}  // namespace heap
