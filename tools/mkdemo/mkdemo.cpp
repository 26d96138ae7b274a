// Placeholder until the demo maker lands: writes a one-line catalogue.
#include <cstdio>
#include <string>
int main(int argc, char** argv) {
    if (argc < 3) return 1;
    if (FILE* f = std::fopen((std::string(argv[2]) + "/Cantovo.CAT").c_str(), "wb")) {
        std::fputs("demo.mod Demo\r\n", f);
        std::fclose(f);
    }
    return 0;
}
