// The app's side of the stage (stage/stage.h): the view filled from its
// records and the play actions carried out for the party and the score.
#pragma once
#include "stage/stage.h"

// The stage with its view filled from the records as they are now.
const Stage& app_stage();
