/*
 * Hands the command line to app_main, which never returns here.
 */
#include "app/app.h"

int main(int argc, char** argv) { app_main(argc, argv); }
