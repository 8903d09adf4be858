#include "app/Heap.h"

#include <malloc.h>

#include <cstdlib>

namespace heap {

void limit() {
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void trim() {
    malloc_trim(0);
}

}  // namespace heap
