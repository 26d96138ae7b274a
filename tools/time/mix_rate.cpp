/*
 * Locates the configuration, has cfg_read_file load it into the global output_config, then clamps
 * the playback rate and records in origin how the result came about.
 */
#include "mix_rate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "player/mod_player.h"
#include "config/output_config.h"
#include "platform/dos.h"
#include "tool_files.h"

namespace {

// songs/a.mod gives songs/Cantovo.CFG; a bare a.mod gives Cantovo.CFG in the current folder.
std::string config_beside(const std::string& module_name) {
    size_t slash = module_name.rfind('/');
    if (slash == std::string::npos) return "Cantovo.CFG";
    return module_name.substr(0, slash + 1) + "Cantovo.CFG";
}

}  // namespace

TimeRate time_player_rate(const std::string& module_name) {
    std::string name = config_beside(module_name);
    TimeRate result;
    FILE* f = std::fopen(name.c_str(), "r");
    // Only a missing file keeps the default rate; other open errors end in lyt_fail.
    if (!f && errno == ENOENT) {
        result.origin = "no Cantovo.CFG beside the module";
        return result;
    }
    if (!f) lyt_fail("cannot read %s: %s", name.c_str(), std::strerror(errno));
    // Reset first, so nothing set earlier in this global carries over into the rate.
    output_config = OutputConfig{};
    try {
        cfg_read_file(f);
    } catch (const DosExit&) {
        // The throw skips the fclose below, so the file is closed here.
        std::fclose(f);
        lyt_fail("%s: a device code the player refuses", name.c_str());
    }
    std::fclose(f);
    uint16_t asked = output_config.playback_rate;
    uint16_t used = asked < MOD_RATE_MIN   ? MOD_RATE_MIN
                    : asked > MOD_RATE_MAX ? MOD_RATE_MAX
                                           : asked;
    result.rate = used;
    char origin[128];
    // Both rates are reported only when clamping changed the value.
    if (used == asked)
        std::snprintf(origin, sizeof origin, "%s", name.c_str());
    else
        std::snprintf(origin, sizeof origin, "%s asks %u Hz; the player mixes at %u Hz",
                      name.c_str(), asked, used);
    result.origin = origin;
    return result;
}
