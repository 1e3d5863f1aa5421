/* The checks of the C tests: CHECK counts a failure and goes on, REQUIRE
 * ends the test.  A test's main returns failures != 0. */
#ifndef TOLVANE_TESTS_CAPI_CHECKS_H
#define TOLVANE_TESTS_CAPI_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

#define CHECK(cond)                                                             \
  do {                                                                          \
    if (!(cond)) {                                                              \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                               \
    }                                                                           \
  } while (0)

#define REQUIRE(cond)                                                             \
  do {                                                                            \
    if (!(cond)) {                                                                \
      fprintf(stderr, "%s:%d: REQUIRE failed: %s\n", __FILE__, __LINE__, #cond); \
      exit(1);                                                                    \
    }                                                                             \
  } while (0)

#endif
