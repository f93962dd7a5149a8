// The version of the programs, as the build gives it.
#pragma once

// The project's version ("1.0"); static text.
const char* PackageVersion();
