#include "app/Heap.h"

#include <malloc.h>

#include <cstdlib>

namespace heap {

void limit_arenas() {
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    mallopt(M_ARENA_MAX, 2);
}

void trim() {
    malloc_trim(0);
}

}  // namespace heap
