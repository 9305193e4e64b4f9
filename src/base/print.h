#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// The program's messages are fixed printf-style texts; the format attribute lets the compiler
// check every call against them.
// mingw's C++ library formats with its own C99 printf (__USE_MINGW_ANSI_STDIO), so the calls are
// checked against that one rather than the Windows C runtime's.
#if defined(__MINGW32__)
#define PORT_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#else
#define PORT_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#endif

namespace port {

// Informational lines go to standard output (the log when there is no console).
void Print(const char* format, ...) PORT_PRINTF(1, 2);

// Warnings and errors go to the given stream, normally standard error.
void PrintTo(FILE* stream, const char* format, ...) PORT_PRINTF(2, 3);

// printf into a string.
std::string Format(const char* format, ...) PORT_PRINTF(1, 2);
std::string FormatV(const char* format, va_list args) PORT_PRINTF(1, 0);

}  // namespace port
