// glibc: malloc_trim releases the free top and whole free pages of every arena.

#include "shell/heap_trim.h"

#include <malloc.h>

void give_back_free_heap() { malloc_trim(0); }
