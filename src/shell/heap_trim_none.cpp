// C libraries without a trim call return memory on their own terms.

#include "shell/heap_trim.h"

void give_back_free_heap() {}
