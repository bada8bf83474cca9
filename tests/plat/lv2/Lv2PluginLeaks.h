#pragma once
// What two installed plug-ins leave behind themselves, which the leak check passes over: eg-metro
// and swh's look-ahead limiter allocate a buffer when they start and their own clean-up does not
// free it, so each instance closed leaves that buffer allocated inside their library, where no
// host can free it. Patterns name the libraries' folders; a leak of the host's own has frames of
// the host's code and no frame in those libraries.
//
// A definition, not a declaration: include this from one file of a test program only.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:eg-metro.lv2/\n"
           "leak:fast_lookahead_limiter-swh.lv2/\n";
}
