// The widget kit's test support (application set-up, gestures, screenshots), built into the
// controllers' test program with its screenshots in the program's own folder.
#include "views/support/ViewTestSupport.cpp"
