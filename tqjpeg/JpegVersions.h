// What the codec module is and which libjpeg-turbo it runs on.
#pragma once

#include <string>

// "tqjpeg <version>", the libjpeg-turbo release whose headers the module
// was built with, then what the loaded library says of itself at run time:
// the libjpeg API it implements and its copyright line (libjpeg-turbo has no
// call that gives its release). Each line ends in a line feed. Throws
// std::bad_alloc.
std::string JpegVersionsText();
