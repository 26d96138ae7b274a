// Placeholder until record mode lands.
#include "lyrics/record_mode.h"
#include "app/app.h"
#include "platform/dos.h"

void lyr_record(const char*) {
    app_shutdown();
    dos_exit(0);
}
