/* The C entry points of libpalvo_core.so: the only way into the core. Both protocol entries take one encoded
 * message and return one; the answer buffer belongs to the caller, who releases it with palvo_byte_vector_free.
 * Every entry point runs on the calling thread, accepts concurrent calls and never lets a failure escape. */
#ifndef PALVO_CORE_H
#define PALVO_CORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PALVO_EXPORT __attribute__((visibility("default")))
#else
#define PALVO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PalvoByteVector {
  size_t cap;
  uint8_t *ptr;
  size_t len;
} PalvoByteVector;

/* An engine Request in, a Response out. A null ptr with len 0 is an empty request; more than 64 MiB is refused. */
PALVO_EXPORT PalvoByteVector process_request_bytes(const uint8_t *ptr, size_t len);

/* A DesktopRequest in, a DesktopResponse out; same buffer rules. */
PALVO_EXPORT PalvoByteVector desktop_request_bytes(const uint8_t *ptr, size_t len);

/* Releases an answer of the two entries above or of panic_for_test. */
PALVO_EXPORT void palvo_byte_vector_free(PalvoByteVector v);

/* The shell's log sink. Texts are valid during the call only. Level: 0 error, 1 warning, 2 info, 3 debug, 4 trace. */
typedef struct CoreLogSink {
  void *context;
  void (*log)(void *context, uint8_t level, const char *category, const char *message);
  void (*free)(void *context);
} CoreLogSink;

/* Takes ownership of the sink (released through its free, also when replaced). The first installation sets the
 * maximum level to warning. */
PALVO_EXPORT void install_logger_sink(CoreLogSink sink);

/* 1 error, 2 warning, 3 info, 4 debug, 5 trace; any other value switches logging off. */
PALVO_EXPORT void set_log_level(uint8_t level);

/* Test hook: always false. */
PALVO_EXPORT bool e2e_trace_open(const char *text);

/* Test hook: the answer of an oversized engine request (id 0, FAIL_INVARIANT). */
PALVO_EXPORT PalvoByteVector panic_for_test(void);

#ifdef __cplusplus
}
#endif

#endif /* PALVO_CORE_H */
