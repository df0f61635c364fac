#include "application.h"
#include "quit_signal.h"

int main(int argc, char **argv)
{
    // Before anything slow: until then a signal would end the process unasked.
    vantrel::installQuitSignals();
    return vantrel::Application::instance().main(argc, argv);
}
