// Text folded for search, the same for the guests' songbook and the play
// screen's search: what a user types finds a title however its letters
// are written.
#pragma once
#include <string>
#include <string_view>

// UTF-8 text folded: letters in lower case and without their accents (also
// accents written as combining marks, and the tone marks of pinyin),
// full-width Latin letters, digits and signs as their ASCII selves,
// everything else as it is, so that "jose" finds "José", "lao" finds
// "lǎo", "k" finds "Ｋ", and Chinese finds itself. Invalid UTF-8 folds to
// nothing searchable ("").
std::string con_fold(std::string_view text);
