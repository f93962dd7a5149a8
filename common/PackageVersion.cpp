/*
 * Confines the build's version macro to one source file, behind a function.
 */
#include "common/PackageVersion.h"

const char* PackageVersion() { return PACKAGE_VERSION_TEXT; }
