// The catalogue reader. Cantovo.CAT is a DOS text file: CR bytes are dropped,
// Ctrl-Z ends it, and each line (or each 254-character piece of a longer one)
// names a module file, optionally followed by blanks or tabs and a title.
#include "catalog/catalogue.h"

#include <cstdio>
#include <cstring>

#include "fatal/fatal.h"

Catalogue catalogue;

namespace {

constexpr int CTRL_Z = 26;

// The byte source over the open file, with the DOS text rules applied.
struct CatReader {
    FILE* file;
    bool ended;
};

// Next byte of the text, or EOF at the end (or on a read error, or at Ctrl-Z).
int cat_next_byte(CatReader& r) {
    if (r.ended) return EOF;
    for (;;) {
        int c = std::fgetc(r.file);
        if (c == '\r') continue;
        if (c == EOF || c == CTRL_Z) {
            r.ended = true;
            return EOF;
        }
        return c;
    }
}

// Reads one piece of a line into piece (at most CAT_LINE_MAX bytes, no LF,
// zero-terminated). False at the end of the file when nothing was read.
bool cat_read_piece(CatReader& r, char* piece) {
    int n = 0;
    bool got_any = false;
    while (n < CAT_LINE_MAX) {
        int c = cat_next_byte(r);
        if (c == EOF) break;
        got_any = true;
        if (c == '\n') {
            piece[n] = '\0';
            return true;
        }
        piece[n++] = static_cast<char>(c);
    }
    piece[n] = '\0';
    if (n == CAT_LINE_MAX) {
        // A full piece still takes its own line end along, so a line of
        // exactly CAT_LINE_MAX characters stays a single line.
        int c = cat_next_byte(r);
        if (c != '\n' && c != EOF) std::ungetc(c, r.file);
    }
    return got_any;
}

char* cat_copy_string(const char* text, size_t length) {
    char* s = static_cast<char*>(app_alloc_or_die(static_cast<uint16_t>(length + 1)));
    std::memcpy(s, text, length);
    s[length] = '\0';
    return s;
}

bool cat_is_blank(char c) { return c == ' ' || c == '\t'; }

bool cat_piece_has_name(const char* piece) {
    while (cat_is_blank(*piece)) ++piece;
    return *piece != '\0';
}

// Appends the entry a piece holds, if it names a file.
void cat_take_piece(const char* piece) {
    const char* p = piece;
    while (cat_is_blank(*p)) ++p;
    const char* name = p;
    while (*p && !cat_is_blank(*p)) ++p;
    size_t name_length = static_cast<size_t>(p - name);
    if (name_length == 0) return;
    if (*p) ++p;  // the byte that ended the name
    while (cat_is_blank(*p)) ++p;
    const char* title = p;

    int16_t i = catalogue.entry_count;
    catalogue.file_names[i] = cat_copy_string(name, name_length);
    catalogue.titles[i] = cat_copy_string(title, std::strlen(title));
    catalogue.entry_count = static_cast<int16_t>(i + 1);
}

void cat_warn_truncated() {
    std::fprintf(stderr,
                 "Cantovo: Cantovo.CAT holds more than %d songs; only the first %d are listed.\n",
                 CAT_MAX_ENTRIES, CAT_MAX_ENTRIES);
}

}  // namespace

void cat_load() {
    CatReader reader{app_open_or_die("Cantovo.CAT", "r"), false};
    if (catalogue.capacity == 0) {
        catalogue.file_names = app_alloc_pointers_or_die(CAT_GROW_STEP);
        catalogue.titles = app_alloc_pointers_or_die(CAT_GROW_STEP);
        catalogue.capacity = CAT_GROW_STEP;
    }

    char piece[CAT_LINE_MAX + 1];
    while (cat_read_piece(reader, piece)) {
        if (catalogue.entry_count >= catalogue.capacity) {
            // At the bound further songs are left out, and said so, rather
            // than the count wrapping. Blank lines past it are no songs.
            if (catalogue.capacity >= CAT_MAX_ENTRIES) {
                if (!cat_piece_has_name(piece)) continue;
                cat_warn_truncated();
                break;
            }
            int16_t grown = static_cast<int16_t>(catalogue.capacity + CAT_GROW_STEP);
            catalogue.file_names = app_realloc_pointers_or_die(catalogue.file_names, grown);
            catalogue.titles = app_realloc_pointers_or_die(catalogue.titles, grown);
            catalogue.capacity = grown;
        }
        cat_take_piece(piece);
    }
    std::fclose(reader.file);
}
