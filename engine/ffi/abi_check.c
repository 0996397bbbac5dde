/* Compiled as C into libpalvo_core.so: the header must stay plain C, and the layout the shell relies on. */
#include "engine/ffi/palvo_core.h"

_Static_assert(sizeof(PalvoByteVector) == 3 * sizeof(size_t), "PalvoByteVector is three words");
_Static_assert(offsetof(PalvoByteVector, ptr) == sizeof(size_t), "cap, ptr, len in that order");
_Static_assert(offsetof(CoreLogSink, free) == 2 * sizeof(void *), "context, log, free in that order");
