// The start of every line that names an atom in the reader's outline and in
// the listings.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The type's four bytes read as a little-endian number, so the characters
// show reversed in hexadecimal: 'moov' is 766f6f6d.
uint32_t AtomTypeNumber(uint32_t type);

// The four type bytes as text of the output code page: the copyright sign
// (0xA9) as that character, every other byte as it is.
std::string AtomTypeText(uint32_t type);

// Writes tabs tab characters, the type number in lower-case hexadecimal,
// " = " and AtomTypeText. Leaves out in decimal.
void WriteAtomLabel(std::ostream& out, int tabs, uint32_t type);
