#include <cstdio>

// The application's start-up (domains, engine, interface) is not built yet; until it is,
// the program says so instead of pretending to run.
int main()
{
    std::printf("Cadmora: the object runtime is built; the application cannot start yet "
                "(the engine, dispatcher and interface are still to come).\n");
    return 0;
}
