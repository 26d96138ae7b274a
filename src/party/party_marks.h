// Unicode's combining marks: a name may not begin with one, nor hold one
// after a space, where it would stand on nothing (or on the name before).
#pragma once

bool party_is_mark(char32_t c);
