// Placeholder until the font maker lands: writes empty font files.
#include <cstdio>
#include <string>
int main(int argc, char** argv) {
    if (argc < 3) return 1;
    for (const char* n : {"/ASC8x16.FNT", "/GBC16x16.FNT"})
        if (FILE* f = std::fopen((std::string(argv[2]) + n).c_str(), "wb")) std::fclose(f);
    return 0;
}
