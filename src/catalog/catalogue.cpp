// Placeholder until the catalogue reader lands.
#include "catalog/catalogue.h"

Catalogue catalogue;
void cat_load() { catalogue.entry_count = 1; }
