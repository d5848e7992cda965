#!/bin/sh
# The rooms' borders: the rules (game/, input/, storage/) include nothing outside themselves,
# and reach the platform only through game/platform.h; draw/ is pure C++ that knows no platform;
# the shell (shell/) reaches its front end only through shell/shell_platform.h.
cd "$(dirname "$0")/.." || exit 2
status=0
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"]SDL' game input storage draw; then
  echo "SDL is included by the rules or the drawing code" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*"' game input storage |
    grep -vE '#[[:space:]]*include[[:space:]]*"(game|input|storage)/'; then
  echo "the rules include a header from outside game/, input/ and storage/" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*"platform/' draw; then
  echo "the drawing code includes a platform header" >&2
  status=1
fi
# Windows is the Windows game's alone: its headers only in platform/win32.
if grep -rnEi '#[[:space:]]*include[[:space:]]*<(windows|winuser|mmsystem|xinput|shlobj|shellapi)\.h>' \
    game input storage draw platform tools shell --include='*.cpp' --include='*.h' |
    grep -v '^platform/win32/'; then
  echo "a Windows header is included outside platform/win32" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"](SDL|emscripten|windows\.h|winuser\.h|unistd\.h|fcntl\.h|dirent\.h|limits\.h|sys/)' shell; then
  echo "the shell includes a platform's or the operating system's header" >&2
  status=1
fi

if grep -rnE '#[[:space:]]*include[[:space:]]*"' shell |
    grep -vE '#[[:space:]]*include[[:space:]]*"(game|input|storage|draw|shell)/'; then
  echo "the shell includes a header from outside the rules, the drawing and itself" >&2
  status=1
fi
exit $status
