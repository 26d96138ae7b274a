// The output configuration: read Cantovo.CFG, or ask on the text screen and
// save the answers.
#include "config/output_config.h"

#include <cctype>
#include <cstdio>

#include "platform/dos.h"

OutputConfig output_config;

namespace {

constexpr const char* CFG_NAME = "Cantovo.CFG";
constexpr uint32_t RATE_MIN = 5000;
constexpr uint32_t RATE_MAX = 44000;

constexpr const char* MENU =
    "    Cantovo Configuration\n"
    "    ---------------------\n"
    "\n"
    "    0   -  PC Speaker\n"
    "    1   -  D/A converter on LPT1\n"
    "    2   -  D/A converter on LPT2\n"
    "    3   -  D/A converter on LPT3\n"
    "    4   -  D/A converters on LPT1 and LPT2 (stereo)\n"
    "    5   -  D/A converters on LPT1 and LPT2 (mono)\n"
    "    7   -  Soundblaster card\n"
    "    10  -  Stereo-on-1 card\n"
    "    11  -  Disney Sound Source on LPT1\n"
    "    12  -  Disney Sound Source on LPT2\n"
    "    13  -  Disney Sound Source on LPT3\n"
    "\n"
    "    Your choice : ";

// A signed decimal number as "%d" reads it, from text that ends at a NUL or
// Ctrl-Z. Values beyond any 32-bit range saturate instead of overflowing.
bool scan_signed(const char*& p, int64_t& value) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
        if (v < (int64_t{1} << 40)) v = v * 10 + (*q - '0');
    value = negative ? -v : v;
    p = q;
    return true;
}

void read_config_file(FILE* f) {
    char text[256];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == 0x1A) text[i] = 0;  // Ctrl-Z ends a DOS text file

    const char* p = text;
    int64_t device = 0, rate = 0;
    bool device_read = scan_signed(p, device);
    bool rate_read = device_read && *p == ',' && (++p, scan_signed(p, rate));

    if (device_read) {
        if (device < 0 || device > 0xFFFF || !cfg_device_valid(static_cast<uint16_t>(device))) {
            dos_printf("Error in Cantovo.CFG !!\n");
            dos_exit(255);
        }
        output_config.device_code = static_cast<uint16_t>(device);
    }
    if (rate_read)  // not range-tested here; a rate outside 16 bits saturates
        output_config.playback_rate =
            static_cast<uint16_t>(rate < 0 ? 0 : rate > 0xFFFF ? 0xFFFF : rate);
}

[[noreturn]] void input_ended() {
    dos_printf("\n\nNo answer was given before the end of input; %s was not written.\n",
               CFG_NAME);
    dos_exit(255);
}

// One answer as "%u" reads it: white space skipped, digits up to the first
// other byte, which stays in the input. Input that does not start with a digit
// is dropped up to the end of its line and stores nothing. Values beyond 16
// bits come back as 0x10000 (never valid).
int pending = -2;  // a byte read but not yet used by the last answer

void read_answer(uint32_t& answer) {
    auto next = [] {
        int c = pending != -2 ? pending : dos_getchar();
        pending = -2;
        return c;
    };
    int c = next();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = next();
    if (c < 0) input_ended();
    if (!std::isdigit(c)) {
        while (c >= 0 && c != '\n') c = next();
        if (c < 0) input_ended();
        return;
    }
    uint32_t v = 0;
    for (; c >= 0 && std::isdigit(c); c = next())
        if (v <= 0xFFFF) v = v * 10 + static_cast<uint32_t>(c - '0');
    pending = c;
    answer = v > 0xFFFF ? 0x10000 : v;
}

void save_config() {
    FILE* f = std::fopen(CFG_NAME, "w");
    bool ok = f && std::fprintf(f, "%u,%u", output_config.device_code,
                                output_config.playback_rate) > 0;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        if (f) std::remove(CFG_NAME);
        std::fprintf(stderr, "Cantovo: cannot write %s; the settings are used for this run only.\n",
                     CFG_NAME);
    }
}

}  // namespace

void cfg_read_file(FILE* f) { read_config_file(f); }

bool cfg_device_valid(uint16_t code) { return code <= 5 || code == 7 || (code >= 10 && code <= 13); }

void cfg_load_or_ask() {
    if (FILE* f = std::fopen(CFG_NAME, "r")) {
        read_config_file(f);
        std::fclose(f);
        return;
    }

    pending = -2;
    uint32_t device = output_config.device_code;
    do {
        dos_clear_screen();
        dos_printf("%s", MENU);
        read_answer(device);
    } while (device > 0xFFFF || !cfg_device_valid(static_cast<uint16_t>(device)));
    output_config.device_code = static_cast<uint16_t>(device);

    uint32_t rate = output_config.playback_rate;
    do {
        dos_printf("\n    Playback rate(5000-44000Hz) : ");
        read_answer(rate);
    } while (rate < RATE_MIN || rate > RATE_MAX);
    output_config.playback_rate = static_cast<uint16_t>(rate);

    save_config();
    dos_clear_screen();
}
