// Moved to shell/status_words.h; kept so that older includes still build.
#pragma once
#include "shell/status_words.h"
