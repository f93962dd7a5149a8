// The scripted in-process server: whatever object the test hands it is what
// CoCreateInstance creates, through the module's DllGetClassObject and a
// class factory, so the client code runs the full COM path.
#pragma once

#include "platform/Win32.h"

// Exported by libthumbtest_server.so. The object is not owned by the module;
// null makes the factory fail with CLASS_E_CLASSNOTAVAILABLE.
typedef void (*TestServerSetObjectFunction)(IUnknown* object);
// How many class factories DllGetClassObject has handed out so far.
typedef int (*TestServerFactoryCountFunction)();
