/* Reaches the core as the shell does: through palvo_core.h and libpalvo_core.so, with hand-framed messages. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/ffi/palvo_core.h"

static int failures = 0;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

static int answer_is(PalvoByteVector answer, const uint8_t *expected, size_t len) {
  int same = answer.len == len && answer.cap >= answer.len && memcmp(answer.ptr, expected, len) == 0;
  palvo_byte_vector_free(answer);
  return same;
}

struct Journal {
  int records;
  int freed;
  uint8_t last_level;
  char last_category[64];
  char last_message[256];
};

static void journal_log(void *context, uint8_t level, const char *category, const char *message) {
  struct Journal *journal = context;
  ++journal->records;
  journal->last_level = level;
  snprintf(journal->last_category, sizeof journal->last_category, "%s", category);
  snprintf(journal->last_message, sizeof journal->last_message, "%s", message);
}

static void journal_free(void *context) { ++((struct Journal *)context)->freed; }

int main(void) {
  /* Request { id: 9, case_transform {} }: a case request without a method, so id 9 and FAIL_INVARIANT come
     back. */
  const uint8_t case_request[] = {0x08, 0x09, 0x72, 0x00};
  const uint8_t refused_9[] = {0x08, 0x09, 0x10, 0x04};
  CHECK(answer_is(process_request_bytes(case_request, sizeof case_request), refused_9, sizeof refused_9));

  /* Empty request: no payload, id 0. */
  const uint8_t refused_0[] = {0x10, 0x04};
  CHECK(answer_is(process_request_bytes(NULL, 0), refused_0, sizeof refused_0));

  /* Truncated request: FAIL_PARSE with id 0. */
  const uint8_t truncated[] = {0x08};
  const uint8_t parse_failed[] = {0x10, 0x01};
  CHECK(answer_is(process_request_bytes(truncated, sizeof truncated), parse_failed, sizeof parse_failed));

  /* The test hooks. */
  CHECK(answer_is(panic_for_test(), refused_0, sizeof refused_0));
  CHECK(!e2e_trace_open("any text"));

  /* DesktopRequest { version {} } -> DesktopResponse { version { version: "3.9.0" } }. */
  const uint8_t version_request[] = {0x0A, 0x00};
  const uint8_t version_reply[] = {0x12, 0x07, 0x0A, 0x05, '3', '.', '9', '.', '0'};
  CHECK(answer_is(desktop_request_bytes(version_request, sizeof version_request), version_reply,
                  sizeof version_reply));

  /* Logging: the first installation lets warnings through, not info. */
  struct Journal first = {0};
  install_logger_sink((CoreLogSink){&first, journal_log, journal_free});
  PalvoByteVector ignored = desktop_request_bytes(NULL, 0); /* "desktop request has no variant" */
  palvo_byte_vector_free(ignored);
  CHECK(first.records == 1);
  CHECK(first.last_level == 1);
  CHECK(strcmp(first.last_category, "palvo_macos_ffi") == 0);
  CHECK(strcmp(first.last_message, "desktop request has no variant") == 0);

  set_log_level(3);
  CHECK(first.records == 2);
  CHECK(first.last_level == 2);
  CHECK(strcmp(first.last_category, "engine_ffi") == 0);
  CHECK(strlen(first.last_message) >= 4 && strcmp(first.last_message + strlen(first.last_message) - 4, "Info") == 0);

  /* Replacing the sink releases the first exactly once and keeps the level. */
  struct Journal second = {0};
  install_logger_sink((CoreLogSink){&second, journal_log, journal_free});
  CHECK(first.freed == 1);
  set_log_level(0);
  ignored = process_request_bytes(NULL, 0);
  palvo_byte_vector_free(ignored);
  CHECK(second.records == 0);
  set_log_level(2);
  ignored = process_request_bytes(NULL, 0);
  palvo_byte_vector_free(ignored);
  CHECK(second.records == 1);
  CHECK(strcmp(second.last_message, "engine request missing payload (id=0)") == 0);
  CHECK(first.freed == 1 && second.freed == 0);

  /* A 64 MiB + 1 byte request is refused before decoding and without a record. */
  size_t cap = (size_t)64 * 1024 * 1024;
  uint8_t *big = calloc(cap + 1, 1);
  CHECK(big != NULL);
  if (big != NULL) {
    CHECK(answer_is(process_request_bytes(big, cap + 1), refused_0, sizeof refused_0));
    const uint8_t desktop_refused[] = {0x08, 0x04};
    CHECK(answer_is(desktop_request_bytes(big, cap + 1), desktop_refused, sizeof desktop_refused));
    CHECK(second.records == 1);
    free(big);
  }

  if (failures == 0) printf("c roundtrip: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
