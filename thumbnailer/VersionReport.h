// What -version prints for the thumbnailer.
#pragma once

#include <string>

// The thumbnailer's version line, then what the frame-capture component and
// the JPEG codec module say of themselves and of the libraries they run on
// (FFmpeg's, libjpeg-turbo), read from the loaded modules. A module that
// cannot be loaded, or cannot say, has one line saying so. Each line ends in
// a line feed; control bytes in what a module wrote are escaped as in file
// names. Creates the component through COM: initialise COM first.
std::string VersionReport();
