#pragma once
// Paths of the build a test program comes from: the programs it starts, where its screenshots
// go, the source tree. Each is defined in a small file CMake generates for the program that uses
// it (ostrel_build_path), not given to the compiler of the large test files: a path on their
// command line or in their text would differ in every clone, and a fresh clone's build (CI's)
// would compile them all again instead of taking them from the compile cache.

namespace ostrel_test {

extern const char kSourceDir[];          // the source tree's root
extern const char kShotDir[];            // <build>/screenshots/<layer>
extern const char kCrashHelperProgram[]; // crash-helper
extern const char kAppProgram[];         // the application itself
extern const char kX11ShotProgram[];     // x11shot
extern const char kJackServerHolderProgram[];

} // namespace ostrel_test
