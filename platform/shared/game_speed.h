// Moved to shell/game_speed.h; kept so that older includes still build.
#pragma once
#include "shell/game_speed.h"
