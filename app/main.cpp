/*
 * Hands the command line to the single Application instance, whose result becomes the exit code.
 */
#include "application.h"

int main(int argc, char **argv) { return vantrel::Application::instance().main(argc, argv); }
