// Moved to shell/settings.h; kept so that older includes still build.
#pragma once
#include "shell/settings.h"
