/* The checks of the plain C test programs (the DLL client and the plug-in
 * host): every check counts, a failed one prints its message and the
 * program ends with the count of failures. */
#ifndef ZEB_TESTS_C_CHECKS_H
#define ZEB_TESTS_C_CHECKS_H

#include <stdarg.h>
#include <stdio.h>

static int checks, failures;

static void check(int ok, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void check(int ok, const char* fmt, ...)
{
    ++checks;
    if (ok)
        return;
    ++failures;
    va_list ap;
    va_start(ap, fmt);
    printf("FAIL: ");
    vprintf(fmt, ap);
    printf("\n");
    va_end(ap);
}

#endif
