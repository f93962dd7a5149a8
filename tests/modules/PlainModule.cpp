// A module with one export of its own and none of the codec's: loading it
// must work, binding codec entry points must not.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TestModuleMarker() { return 4711; }
