// Any Cantovo.CFG (first byte even), or no file and any answers typed at the
// prompt (first byte odd).
#include "config/output_config.h"
#include "fuzz_support.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_fresh_machine();
    std::remove("Cantovo.CFG");
    const char* rest = reinterpret_cast<const char*>(data + 1);
    if (data[0] & 1)
        headless_set_stdin(std::string(rest, size - 1));
    else
        fuzz_write_file("Cantovo.CFG", data + 1, size - 1);
    fuzz_run([] { cfg_load_or_ask(); });
    return 0;
}
