// Multibyte-aware narrow text primitives. The narrow code page is UTF-8 on
// POSIX (the ANSI code page on Windows): a copy or append that would cut a
// multibyte character stops before it, so a text never ends in half a
// character. A byte that does not start a well-formed UTF-8 sequence counts
// as a character of its own, so texts in other encodings are copied whole.
#pragma once

#include <cstddef>

// Bytes of source, at most limit and stopping at its zero byte, that can be
// taken without cutting a multibyte character.
size_t MultibyteSpan(const char* source, size_t limit);

// Copies at most count bytes from source, stopping early at a zero byte and
// never cutting a character; the rest of the count bytes of destination are
// filled with zero bytes. Writes no terminator beyond count. Returns the
// number of text bytes copied.
size_t MultibyteCopy(char* destination, const char* source, size_t count);

// Appends at most count bytes of source to the zero-terminated destination,
// never cutting a character, and terminates it. The caller provides room
// for strlen(destination) + count + 1 bytes. Returns the appended byte count.
size_t MultibyteConcat(char* destination, const char* source, size_t count);

// Case-insensitive comparison of two non-null texts, folding only the ASCII
// letters: -1, 0 or 1.
int CompareAsciiNoCase(const char* a, const char* b);

// True when the byte ends a path folder in this code page: a backslash that
// is not the trail byte of a double-byte character (always, in UTF-8).
bool IsTrailingBackslash(const char* text, size_t length);
