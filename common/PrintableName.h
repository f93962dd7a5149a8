// File names as the tools print them. A name comes from whoever made the
// file: a terminal would obey the control characters in it (move the cursor,
// set the window title, clear the screen) and a line feed would forge a
// further report line. Printed, each control byte shows as \xNN instead.
#pragma once

#include <string>
#include <string_view>

// name with every byte below 0x20 and 0x7F, both bytes of each C1 control
// in UTF-8 (U+0080 to U+009F, C2 80 to C2 9F), and every byte 0x80 to 0x9F
// that is not part of a valid UTF-8 sequence (a terminal that reads 8-bit
// controls obeys 0x9B as CSI), written as \x and two lower-case hexadecimal
// digits. Any other byte, a backslash too, stays as it is, so a name of
// plain text (UTF-8, or Latin-1 letters) prints unchanged.
std::string PrintableName(std::string_view name);
