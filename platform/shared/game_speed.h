// The game speeds live with the rules' recordings now; this name still leads to them.
#pragma once
#include "game/game_speed.h"
